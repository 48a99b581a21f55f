#!/usr/bin/python3
"""Print to disk through the real program, against the floor of PrintToDiskBench.

The real lumisk runs in a private desktop session (as the acceptance scenarios
run it), started on one core as the bench's floor runs. The photos and the Letter
template of PrintToDiskBench are handed to it, and a scripted PrintToDisk at
300 dpi with the defaults a user gets (colour matching on, EXIF and profile
embedded) is timed by the processor time lumisk uses meanwhile: right after
the photos were added, while the work of adding them may still run, and then
printed again, the same photos, once the program has settled; the least of
three of each, as the floor takes the least of three of its processor time.

Targets: right after the photos were added, within 1.2 x the floor per page;
printed again, no dearer than the first time (within 5 %, the figures' noise).

With --busy N, N busy loops run beside it all the while, as other programs
keep a machine's cores busy: ordinary processes of their own session, as a
desktop starts them. Then the clock a print takes is judged against its
processor time, the median of its six prints: target within 2 x.

Exit status 1 when a target is missed, 2 when a figure could not be measured.
  bench/print_to_disk_real.py --build BUILD [--pages N] [--busy N] (default 24, 0)
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "acceptance"))
import desktop as d  # noqa: E402
from process_times import cpu_seconds, launched_on, settled  # noqa: E402

CATALOG = "com.varnsoft.Lumisk.Catalog"
TEMPLATE = "letter-one-area"
CORE = 0
TARGET = 1.2
AGAIN_NOISE = 1.05
BUSY_TARGET = 2.0
# Each figure is the least of this many, as the floor's is.
RUNS = 3


def print_to_disk(session, lumisk, catalog, folder, pages):
    """Processor and clock seconds of a scripted PrintToDisk of the pages into the folder."""
    folder.mkdir()
    before = cpu_seconds(lumisk.pid)
    start = time.monotonic()
    session.gdbus_call(catalog, CATALOG + ".PrintToDisk",
                       "{'Path': <'%s'>, 'Resolution': <300.0>}" % folder)
    clock = time.monotonic() - start
    used = cpu_seconds(lumisk.pid) - before
    files = sorted(folder.glob("*.jpg"))
    d.check(len(files) == pages, "print to disk wrote %d files, not %d" % (len(files), pages))
    return used, clock


def busy_loops(count):
    """Processes that keep a core each busy, each a session of its own."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"],
                             start_new_session=True) for _ in range(count)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--pages", type=int, default=24)
    parser.add_argument("--busy", type=int, default=0)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    floor_bench = build / "bench" / "PrintToDiskBench"
    if not floor_bench.exists():
        print("%s is missing: configure with -DLUMISK_BENCH=ON" % floor_bench)
        return 2

    loops = []
    try:
        with d.Desktop("print_to_disk_real", build) as session:
            handed = session.root / "handed"
            out = subprocess.run(["taskset", "-c", str(CORE), str(floor_bench),
                                  str(args.pages), "--hand-over", str(handed)],
                                 capture_output=True, text=True, timeout=1800)
            found = re.search(r"floor ([\d.]+) ms a page", out.stdout)
            if out.returncode != 0 or not found:
                print("the floor was not measured:\n" + out.stdout + out.stderr)
                return 2
            floor_ms = float(found.group(1))
            templates = session.library("Templates")
            templates.mkdir(parents=True, exist_ok=True)
            shutil.copy(handed / (TEMPLATE + ".vyxTemplate"), templates)
            photos = sorted((handed / "photos").glob("*.jpg"))

            # Started on the core, as the floor runs.
            lumisk = launched_on(session, CORE)
            session.wait_window("— Photo Catalog")
            catalog = session.hand_over_photos(photos)
            session.gdbus_call(catalog, CATALOG + ".SelectMasterTemplate",
                               "{'DocumentID': <'%s'>}" % TEMPLATE)
            for name in ("LayoutArrangement", "PhotoScaling"):
                session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG,
                                   name, "<0.0>")
            loops = busy_loops(args.busy)
            load = os.getloadavg()[0]
            right_after = []
            for run in range(RUNS):
                if run > 0:
                    # Taken out and added anew, so that each print follows the adding.
                    count = len(session.entries(catalog))
                    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG,
                                       "PhotoSelection",
                                       "<[%s]>" % ", ".join(str(i) for i in range(count)))
                    session.gdbus_call(catalog, CATALOG + ".Remove", "{}")
                    d.wait_until(lambda: not session.entries(catalog), "an empty catalog")
                    d.check(settled(lumisk.pid, 120), "lumisk did not settle")
                    d.check(session.hand_over_photos(photos) == catalog,
                            "another catalog took them")
                right_after.append(print_to_disk(session, lumisk, catalog,
                                                 session.root / ("right-after-%d" % run),
                                                 args.pages))
            if not loops:
                d.check(settled(lumisk.pid, 120), "lumisk did not settle")
            again = [print_to_disk(session, lumisk, catalog, session.root / ("again-%d" % run),
                                   args.pages)
                     for run in range(RUNS)]
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()

    per_page = lambda figures, which: min(f[which] for f in figures) * 1e3 / args.pages
    first = per_page(right_after, 0)
    second = per_page(again, 0)
    print("%d Letter pages at 300 dpi through the real program, one core, processor time; "
          "load average %.1f" % (args.pages, load))
    print("floor %.1f ms a page" % floor_ms)
    print("right after the photos were added: %.1f ms a page = %.2f x floor (target %.1f)" %
          (first, first / floor_ms, TARGET))
    print("printed again: %.1f ms a page = %.2f x the first print (target %.2f)" %
          (second, second / first, AGAIN_NOISE))
    met = first / floor_ms <= TARGET and second / first <= AGAIN_NOISE
    if loops:
        stretches = sorted(clock / used for used, clock in right_after + again)
        stretch = stretches[len(stretches) // 2]
        print("beside %d busy loops: a print took %.2f x its processor time on the clock, the "
              "median of %d (%s; target %.1f)" %
              (len(loops), stretch, len(stretches),
               ", ".join("%.2f" % s for s in stretches), BUSY_TARGET))
        met = stretch <= BUSY_TARGET
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
