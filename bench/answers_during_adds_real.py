#!/usr/bin/python3
"""How soon the real program answers a script and its window while a script adds photos.

The real lumisk runs in a private desktop session (as the acceptance scenarios run it). A
script adds a BMP and a Targa at the door's bound (16384 x 16384 pixels stored, 768 MiB
each), one AddPhoto after the other, each call waiting for its answer; then a folder of
TIFFs and PNGs of 30 MB each is handed over, as a file manager opens it, and joins as a
dropped folder does. Meanwhile a second script asks for the open catalogs
(Catalogs), and the catalog window is asked for its name over the accessibility bus, as a
screen reader asks it, in turn, a question every 20 ms, each timed by the clock from the
question to its answer. Every file is written just before, so the disk is not what is
measured: the reading and the work on the main thread are.

Target: every answer within 50 ms. Exit status 1 when it is missed, 2 when nothing was
measured (no question asked during an add, or an add failed).
  bench/answers_during_adds_real.py --build BUILD [--photos N] (TIFFs and PNGs, N each,
      default 8) [--lumisk BINARY]
(--lumisk: another build's lumisk, such as the one before a change, run in BUILD's session)
"""
import argparse
import os
import struct
import sys
import threading
import time
import zlib
from pathlib import Path

import dbus

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "acceptance"))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

SERVICE = "com.varnsoft.Lumisk"
CATALOG = "com.varnsoft.Lumisk.Catalog"
ROOT = "/com/varnsoft/Lumisk"
BOUND = 16384
# 30 MB of stored RGB samples.
FOLDER_SIZE = (3300, 3030)
TARGET_SECONDS = 0.05
PAUSE_SECONDS = 0.02


def grain_rows(width, height, seed):
    """Rows of RGB samples of a photo's grain: every row its own."""
    noise = os.urandom(width * 3 + 4096)
    for y in range(height):
        at = (y * 7919 + seed) % 4096
        yield noise[at:at + width * 3]


def write_bmp(path, width, height):
    row_bytes = (width * 3 + 3) // 4 * 4
    header = b"BM" + struct.pack("<IHHI", 54 + row_bytes * height, 0, 0, 54) + \
        struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, row_bytes * height, 2835, 2835,
                    0, 0)
    pad = b"\0" * (row_bytes - width * 3)
    with open(path, "wb") as out:
        out.write(header)
        for row in grain_rows(width, height, 1):
            out.write(row + pad)


def write_targa(path, width, height):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    with open(path, "wb") as out:
        out.write(header)
        for row in grain_rows(width, height, 2):
            out.write(row)


def write_tiff(path, width, height, seed):
    """Stored RGB in strips of 64 rows, as libtiff's writers cut them; its directory last."""
    rows = 64
    strips = (height + rows - 1) // rows
    data_at = 8
    counts = [min(rows, height - s * rows) * width * 3 for s in range(strips)]
    offsets = []
    at = data_at
    for count in counts:
        offsets.append(at)
        at += count
    offsets_at = at
    counts_at = offsets_at + 4 * strips
    bits_at = counts_at + 4 * strips
    directory_at = bits_at + 6
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, bits_at), (259, 3, 1, 1),
               (262, 3, 1, 2), (273, 4, strips, offsets_at), (277, 3, 1, 3),
               (278, 4, 1, rows), (279, 4, strips, counts_at), (284, 3, 1, 1)]
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<I", directory_at))
        for row in grain_rows(width, height, seed):
            out.write(row)
        out.write(struct.pack("<%dI" % strips, *offsets))
        out.write(struct.pack("<%dI" % strips, *counts))
        out.write(struct.pack("<3H", 8, 8, 8))
        out.write(struct.pack("<H", len(entries)))
        for tag, kind, count, value in entries:
            packed = struct.pack("<H", value) + b"\0\0" if kind == 3 and count == 1 else \
                struct.pack("<I", value)
            out.write(struct.pack("<HHI", tag, kind, count) + packed)
        out.write(struct.pack("<I", 0))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + \
        struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, width, height, seed):
    """RGB at zlib's first level, its image data in chunks of 8 KB, as libpng writes them."""
    packer = zlib.compressobj(1)
    data = b"".join(packer.compress(b"\0" + row) for row in grain_rows(width, height, seed))
    data += packer.flush()
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height,
                                                                         8, 2, 0, 0, 0)))
        for at in range(0, len(data), 8192):
            out.write(png_chunk(b"IDAT", data[at:at + 8192]))
        out.write(png_chunk(b"IEND", b""))


class Asker(threading.Thread):
    """Asks the script's question and the window's in turn until stopped; the clock of
    each answer, by what was being added then."""

    def __init__(self, session, pid):
        super().__init__(daemon=True)
        self.session = session
        self.pid = pid
        self.stop = threading.Event()
        self.adding = None
        self.waits = {}
        self.failures = []

    def timed(self, what, ask):
        adding = self.adding
        start = time.monotonic()
        try:
            ask()
        except Exception as failure:  # a question that failed is reported, not timed
            self.failures.append("%s: %s" % (what, failure))
            return
        if adding:
            self.waits.setdefault((adding, what), []).append(time.monotonic() - start)

    def run(self):
        from gi.repository import Atspi
        bus = dbus.bus.BusConnection(self.session.env["DBUS_SESSION_BUS_ADDRESS"])
        root = bus.get_object(SERVICE, ROOT)
        window = None
        while window is None and not self.stop.is_set():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app and app.get_process_id() == self.pid and app.get_child_count() > 0:
                    app.set_cache_mask(Atspi.Cache.NONE)
                    window = app.get_child_at_index(0)
            time.sleep(0.1)
        while not self.stop.is_set():
            self.timed("Catalogs", lambda: root.Catalogs(dbus_interface=SERVICE, timeout=600))
            self.stop.wait(PAUSE_SECONDS)
            window.clear_cache()
            self.timed("the window's name", window.get_name)
            self.stop.wait(PAUSE_SECONDS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--photos", type=int, default=8)
    parser.add_argument("--lumisk")
    args = parser.parse_args()
    build = Path(args.build).resolve()

    failed = []
    with d.Desktop("answers_during_adds_real", build) as session:
        Widgets(session)
        photos = session.root / "photos"
        photos.mkdir()
        lumisk = session.launch(binary=args.lumisk, env=ENVIRONMENT)
        session.wait_window("— Photo Catalog")
        catalog_path = session.front_catalog()
        load = os.getloadavg()[0]
        asker = Asker(session, lumisk.pid)
        asker.start()
        bus = dbus.bus.BusConnection(session.env["DBUS_SESSION_BUS_ADDRESS"])
        catalog = bus.get_object(SERVICE, catalog_path)
        added = {}

        def add(what, count, work):
            asker.adding = what
            start = time.monotonic()
            work()
            added[what] = (count, time.monotonic() - start)
            asker.adding = None

        def script_adds(path):
            try:
                catalog.AddPhoto({"File": str(path)}, dbus_interface=CATALOG, timeout=1800)
            except dbus.DBusException as failure:
                failed.append("%s: %s" % (path.name, failure.get_dbus_message()))

        for what, name, write in (("a BMP at the bound", "bound.bmp", write_bmp),
                                  ("a Targa at the bound", "bound.tga", write_targa)):
            path = photos / name
            write(path, BOUND, BOUND)
            add(what, 1, lambda: script_adds(path))
            path.unlink()
        folder = photos / "folder"
        folder.mkdir()
        for n in range(args.photos):
            write_tiff(folder / ("scan-%02d.tif" % n), *FOLDER_SIZE, n)
            write_png(folder / ("photo-%02d.png" % n), *FOLDER_SIZE, n)
        joined = len(session.entries(catalog_path)) + 2 * args.photos

        def hand_over():
            if session.hand_over(folder) != 0:
                failed.append("the folder was not handed over")
                return
            d.wait_until(lambda: len(session.entries(catalog_path)) == joined,
                         "the folder's photos in the catalog", interval=0.2)

        add("a folder of TIFFs and PNGs of 30 MB handed over", 2 * args.photos, hand_over)
        asker.stop.set()
        asker.join()
        d.check(lumisk.running(), "lumisk ended")

    print("load average %.1f at the start on %d cores" % (load, os.cpu_count()))
    for failure in failed[:3]:
        print("an add failed: %s" % failure)
    for failure in asker.failures[:3]:
        print("a question failed: %s" % failure)
    longest = 0.0
    for what, (count, seconds) in added.items():
        print("%s: %d added in %.1f s" % (what, count, seconds))
        for (adding, question), waits in sorted(asker.waits.items()):
            if adding != what:
                continue
            ordered = sorted(waits)
            print("  %s answered in %.1f ms at the median, %.1f ms at the longest (%d asked)" %
                  (question, 1000 * ordered[len(ordered) // 2], 1000 * ordered[-1],
                   len(ordered)))
            longest = max(longest, ordered[-1])
    if failed or len({adding for adding, _ in asker.waits}) < len(added):
        print("an add failed, or nothing was asked during one")
        return 2
    print("longest wait %.1f ms (target %.0f ms)" % (1000 * longest, 1000 * TARGET_SECONDS))
    return 0 if longest <= TARGET_SECONDS else 1


if __name__ == "__main__":
    sys.exit(main())
