"""A template whose thumbnail claims gigabytes in a few bytes, lying among the user's
templates: the real program starts with it in about the memory a clean template costs, and
its log names the template and why its thumbnail was not read.

Each start is a first one (no settings, no template cache), so that the template manager
lists the templates both times.
"""
import plistlib
import shutil
import struct
import sys
import time
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402

CATALOG = "— Photo Catalog"
# What the damaged template may cost beside a clean one.
MEMORY_RATIO = 1.5


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def clean_png():
    """An honest 64 x 48 thumbnail."""
    rows = b"".join(b"\0" + b"".join(bytes((x * 4, y * 5, 128)) for x in range(64))
                    for y in range(48))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 48, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def png_claiming_gigabytes():
    """279 bytes: a 4 x 4 picture's header, then a text chunk whose length claims 1.7 GB."""
    text = b"Comment\0"
    while len(text) < 238:
        text += b"A photo of the harbour at dusk. "
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) +
            struct.pack(">I", 1_700_000_000) + b"tEXt" + text)
    return data[:279]


def write_template(path, name, thumbnail):
    """An older-generation template: a property list with its thumbnail's picture file."""
    root = {
        "name": name,
        "category": "Cards",
        "pageDesc": {"dpi": 72.0, "width": 8.5, "height": 11.0, "name": "US Letter"},
        "objects": [{"kind": "photo", "size": {"width": 4.0, "height": 3.0}}],
        "proxy": {"data": thumbnail},
    }
    path.write_bytes(plistlib.dumps(root, fmt=plistlib.FMT_XML))


def peak_bytes(pid):
    for line in Path("/proc/%d/status" % pid).read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
    raise d.Failure("no peak memory for pid %d" % pid)


def cpu_ticks(pid):
    fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def settled(lumisk, quiet_seconds=1.5):
    """Once the process has used no processor time for a while: its start-up work is done."""
    last, since = cpu_ticks(lumisk.pid), time.monotonic()
    with d.waiting_for("lumisk to finish its start-up work"):
        while True:
            time.sleep(0.1)
            now = cpu_ticks(lumisk.pid)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet_seconds:
                return


def start_up_peak(session, template, name, thumbnail, logged=None):
    """The peak memory of a first start with only that template among the user's."""
    for folder in (session.home / ".config/Lumisk", session.home / ".cache",
                   session.library("Templates")):
        shutil.rmtree(folder, ignore_errors=True)
    session.library("Templates").mkdir(parents=True)
    write_template(session.library("Templates", template), name, thumbnail)
    lumisk = session.launch()
    catalog = session.wait_window(CATALOG)
    session.wait_window("^Template Manager$")
    if logged:
        d.wait_until(lambda: logged in lumisk.output(), "the line that names " + template)
    settled(lumisk)
    peak = peak_bytes(lumisk.pid)
    session.quit(catalog, lumisk)
    return peak


def body(session, args):
    clean = start_up_peak(session, "Clean.vyxTemplate", "Clean", clean_png())
    path = session.library("Templates", "Harbour.vyxTemplate")
    damaged = start_up_peak(session, "Harbour.vyxTemplate", "Harbour", png_claiming_gigabytes(),
                            logged="the thumbnail of %s: picture not decoded: " % path)
    print("start-up peak: clean template %.1f MB, damaged thumbnail %.1f MB" %
          (clean / 2**20, damaged / 2**20))
    session.expect(damaged < MEMORY_RATIO * clean,
                   "the damaged template cost %.1f MB at start-up, a clean one %.1f MB" %
                   (damaged / 2**20, clean / 2**20))


if __name__ == "__main__":
    sys.exit(d.scenario("damaged_template_pictures", body))
