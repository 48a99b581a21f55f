#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what a desktop needs of it."""
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "acceptance"))
from template_file import Template  # noqa: E402

# The template a new catalog lays out on: a tree without it has no default.
DEFAULT_TEMPLATE = "lumisk.template.full-page-letter"

cmake, build = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as prefix:
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    root = Path(prefix)
    failures = []
    for wanted in ["bin/lumisk", "lib/libFormwell.so", "lib/libLumiskPlatform.so",
                   "share/lumisk/Templates", "share/applications/lumisk.desktop"]:
        if not (root / wanted).exists():
            failures.append("missing " + wanted)
    # Every shipped template and mask, byte for byte, not only their folders.
    for folder, pattern in (("Templates", "*.vyxTemplate"), ("Masks", "*.jpg")):
        built = {p.name: p.read_bytes()
                 for p in (Path(build) / "share/lumisk" / folder).glob(pattern)}
        installed = {p.name: p.read_bytes()
                     for p in (root / "share/lumisk" / folder).glob(pattern)}
        if not built:
            failures.append("the build holds no shipped %s" % folder)
        for name in sorted(set(built) - set(installed)):
            failures.append("share/lumisk/%s/%s is not installed" % (folder, name))
        for name in sorted(n for n in set(built) & set(installed) if built[n] != installed[n]):
            failures.append("share/lumisk/%s/%s differs from the build's" % (folder, name))
    ids = []
    for path in sorted((root / "share/lumisk/Templates").glob("*.vyxTemplate")):
        try:
            ids.append(Template(path).document_id)
        except (ValueError, KeyError, IndexError, struct.error) as unreadable:
            failures.append("%s cannot be read: %s" % (path.name, unreadable))
    if DEFAULT_TEMPLATE not in ids:
        failures.append("no installed template is the default %s (found %s)" % (
            DEFAULT_TEMPLATE, ids))
    interfaces = root / "share/dbus-1/interfaces"
    for name in ["com.varnsoft.Lumisk", "com.varnsoft.Lumisk.Catalog",
                 "com.varnsoft.Lumisk.CatalogEntry"]:
        path = interfaces / (name + ".xml")
        if not path.exists():
            failures.append("missing " + str(path.relative_to(root)))
            continue
        node = ET.parse(path).getroot()
        if [i.get("name") for i in node.findall("interface")] != [name]:
            failures.append(path.name + " does not describe " + name)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)
