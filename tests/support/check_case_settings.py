#!/usr/bin/env python3
"""Checks that every test of the build's test programs carries its whole settings, as ctest
sees them: a case run alone (ctest -R) must not reach the session bus, must end within its
time-out, and must say what it waited for before it does."""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = json.loads(subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True,
                                    capture_output=True, text=True).stdout)
failures = []
programs = 0
for test in listing["tests"]:
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    environment = properties.get("ENVIRONMENT", [])
    if "QT_QPA_PLATFORM=offscreen" not in environment:
        continue  # not one of our test programs' entries
    programs += 1
    name = test["name"]
    wanted = ["LUMISK_TEST_SKIP_CODE=77", "DBUS_SESSION_BUS_ADDRESS=disabled:"]
    missing = [w for w in wanted if w not in environment]
    if not any(e.startswith("LUMISK_TEST_TIME_LIMIT=") for e in environment):
        missing.append("LUMISK_TEST_TIME_LIMIT")
    if not properties.get("TIMEOUT"):
        missing.append("TIMEOUT")
    if str(properties.get("SKIP_RETURN_CODE")) != "77":
        missing.append("SKIP_RETURN_CODE")
    if missing:
        failures.append(f"{name}: lacks {', '.join(missing)} (has {environment})")

if programs < 100:
    failures.append(f"only {programs} entries of test programs found: the listing was not read")
for failure in failures[:20]:
    print(failure)
if len(failures) > 20:
    print(f"... and {len(failures) - 20} more")
sys.exit(1 if failures else 0)
