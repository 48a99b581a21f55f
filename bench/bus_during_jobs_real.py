#!/usr/bin/python3
"""How long a script waits for the real program's answers while it works on large pictures.

The real lumisk runs in a private desktop session (as the acceptance scenarios run it)
with the cores the machine has. WebP photos of 64 megapixels (8000 x 8000) are handed
to it, and while their thumbnails are made and then while a scripted PrintToDisk of
their pages at 300 dpi runs, a script asks for the program's state in turn, as a
script waiting for the work does: the open catalogs (Catalogs) and the catalog's
photos (its Entries property), each call timed by the clock from the call to its
answer, a call every 0.2 s.

Target: every answer within 1 s. Exit status 1 when it is missed, 2 when nothing
was measured (no call made while the work ran, or the print failed).
  bench/bus_during_jobs_real.py --build BUILD [--photos N] (default 12) [--lumisk BINARY]
(--lumisk: another build's lumisk, such as the one before a change, run in BUILD's session)
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "acceptance"))
import desktop as d  # noqa: E402

CATALOG = "com.varnsoft.Lumisk.Catalog"
ROOT = "/com/varnsoft/Lumisk"
SIDE = 8000
TARGET_SECONDS = 1.0
PAUSE_SECONDS = 0.2


def make_photos(folder, count):
    """`count` WebP files of SIDE x SIDE pixels, each a file of its own."""
    folder.mkdir()
    made = folder / "made.v"
    first = folder / "photo00.webp"
    # Sines and a ramp: detail in every part of the picture, encoded quickly.
    subprocess.run(["vips", "sines", str(made), str(SIDE), str(SIDE), "--hfreq", "37",
                    "--vfreq", "23"], check=True, timeout=600)
    shaped = folder / "shaped.v"
    subprocess.run(["vips", "linear", str(made), str(shaped), "100", "128", "--uchar"],
                   check=True, timeout=600)
    colour = folder / "colour.v"
    subprocess.run(["vips", "bandjoin", "%s %s %s" % (shaped, shaped, shaped), str(colour)],
                   check=True, timeout=600)
    subprocess.run(["vips", "webpsave", str(colour), str(first), "--Q", "80", "--effort", "0"],
                   check=True, timeout=600)
    for scratch in (made, shaped, colour):
        scratch.unlink()
    photos = [first]
    for i in range(1, count):
        photo = folder / ("photo%02d.webp" % i)
        shutil.copyfile(first, photo)
        photos.append(photo)
    return photos


class Asker(threading.Thread):
    """Asks for the program's state in turn until stopped; the clock of each answer."""

    def __init__(self, session, catalog):
        super().__init__(daemon=True)
        self.session = session
        self.catalog = catalog
        self.stop = threading.Event()
        self.waits = {"Catalogs": [], "Entries": []}
        self.failures = []

    def timed(self, what, argv):
        start = time.monotonic()
        done = subprocess.run(argv, env=self.session.env, capture_output=True, text=True,
                              timeout=600)
        self.waits[what].append(time.monotonic() - start)
        if done.returncode != 0:
            self.failures.append("%s: %s" % (what, done.stderr.strip()))

    def run(self):
        call = ["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk", "--timeout",
                "600"]
        while not self.stop.is_set():
            self.timed("Catalogs", call + ["--object-path", ROOT, "--method",
                                           "com.varnsoft.Lumisk.Catalogs"])
            self.timed("Entries", call + ["--object-path", self.catalog, "--method",
                                          "org.freedesktop.DBus.Properties.Get", CATALOG,
                                          "Entries"])
            self.stop.wait(PAUSE_SECONDS)


def asked_during(session, catalog, work):
    """The waits of the state asked for while `work` runs; its result."""
    asker = Asker(session, catalog)
    asker.start()
    try:
        result = work()
    finally:
        asker.stop.set()
        asker.join()
    return asker, result


def report(what, asker):
    longest = 0.0
    for name, waits in asker.waits.items():
        if not waits:
            continue
        ordered = sorted(waits)
        print("%s: %s answered in %.3f s at the median, %.3f s at the longest (%d calls)" %
              (what, name, ordered[len(ordered) // 2], ordered[-1], len(ordered)))
        longest = max(longest, ordered[-1])
    for failure in asker.failures[:3]:
        print("  a call failed: %s" % failure)
    return longest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--photos", type=int, default=12)
    parser.add_argument("--lumisk")
    args = parser.parse_args()
    build = Path(args.build).resolve()

    with d.Desktop("bus_during_jobs_real", build) as session:
        photos = make_photos(session.root / "photos", args.photos)
        lumisk = session.launch(binary=args.lumisk)
        session.wait_window("— Photo Catalog")
        load = os.getloadavg()[0]

        # The photos arrive and their thumbnails are made.
        catalog = session.front_catalog()
        # A folder: WebP photos join a catalog from folders, drops and pastes.
        d.check(session.hand_over(photos[0].parent) == 0, "the photos were not handed over")
        adding, _ = asked_during(
            session, catalog,
            lambda: d.wait_until(lambda: len(session.entries(catalog)) == len(photos),
                                 "the photos in the catalog", interval=1))
        # Then printed to disk, a file a page, while the thumbnails may still be made.
        folder = session.root / "pages"
        folder.mkdir()

        def print_to_disk():
            return subprocess.run(
                ["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk", "--timeout",
                 "1800", "--object-path", catalog, "--method", CATALOG + ".PrintToDisk",
                 "{'Path': <'%s'>, 'Resolution': <300.0>}" % folder],
                env=session.env, capture_output=True, text=True, timeout=1900)

        printing, printed = asked_during(session, catalog, print_to_disk)
        pages = len(list(folder.iterdir()))
        d.check(lumisk.running(), "lumisk ended")

    print("%d WebP photos of %d x %d pixels; load average %.1f at the start on %d cores" %
          (len(photos), SIDE, SIDE, load, os.cpu_count()))
    if printed.returncode != 0 or pages == 0:
        print("the print to disk failed (%d pages): %s" % (pages, printed.stderr.strip()))
        return 2
    if not printing.waits["Catalogs"]:
        print("no call was made while the print ran")
        return 2
    longest = max(report("while the photos were added", adding),
                  report("while %d pages were printed to disk" % pages, printing))
    print("longest wait %.3f s (target %.1f s)" % (longest, TARGET_SECONDS))
    return 0 if longest <= TARGET_SECONDS and not printing.failures else 1


if __name__ == "__main__":
    sys.exit(main())
