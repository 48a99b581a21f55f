"""Camera photos and lossless WebP pictures, with the installed program's build.

Photos whose metadata cannot all go into a JPEG file, as cameras and photo
editors write them (a maker note exiv2 writes back unreadable, an XMP packet
that gives a property twice, EXIF data that fill a segment, an XMP packet
larger than a segment in a PNG), and lossless WebP pages, a sky and a
screenshot as cwebp makes them, are handed to lumisk. Each photo is exported
as JPEG with its EXIF data by the README's D-Bus scripting and the layout is
printed to disk: every file is written and read whole by djpeg and exiv2, its
metadata reads back, and lumisk's log names each file and what was left out.
"""
import struct
import subprocess
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
ENTRY_INTERFACE = "com.varnsoft.Lumisk.CatalogEntry"


class Directory:
    """A little-endian TIFF directory; values of more than four bytes and
    sub-directories follow it, their offsets counted from `base`."""

    def __init__(self):
        self.entries = []

    def add(self, tag, kind, count, value):
        self.entries.append((tag, kind, count, value))
        return self

    def text(self, tag, value):
        raw = value.encode() + b"\0"
        return self.add(tag, 2, len(raw), raw)

    def short(self, tag, value):
        return self.add(tag, 3, 1, struct.pack("<H", value))

    def long(self, tag, value):
        return self.add(tag, 4, 1, struct.pack("<I", value))

    def rational(self, tag, numerator, denominator):
        return self.add(tag, 5, 1, struct.pack("<II", numerator, denominator))

    def bytes(self, at, base, next_directory=0):
        """The directory to stand at `at`; a value may be a function of its place and base
        that answers its bytes (a sub-directory, a maker note)."""
        entries = sorted(self.entries, key=lambda e: e[0])
        table = struct.pack("<H", len(entries))
        after = b""
        for tag, kind, count, value in entries:
            place = at + 2 + 12 * len(entries) + 4 + len(after)
            if callable(value):
                sub = value(place, base)
                table += struct.pack("<HHII", tag, kind, len(sub) if kind == 7 else count,
                                     place - base)
                after += sub
            elif len(value) <= 4:
                table += struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")
            else:
                table += struct.pack("<HHII", tag, kind, count, place - base)
                after += value
            after += b"\0" * (len(after) % 2)
        return table + struct.pack("<I", next_directory) + after


def olympus_maker_note(at, base):
    """Olympus's since 2003: its own header, offsets from the note's start."""
    equipment = Directory().add(0, 7, 4, b"0100").text(0x100, "S0050").text(0x101, "BHP212345")
    main = (Directory().add(0, 7, 4, b"0100").add(0x200, 4, 3, struct.pack("<III", 0, 1, 0))
            .text(0x207, "D4555").add(0x2010, 13, 1, lambda a, b: equipment.bytes(a, b)))
    return b"OLYMPUS\0II\x03\0" + main.bytes(at + 12, at)


def canon_maker_note(at, base):
    """Canon's: a bare directory whose offsets count from the TIFF header."""
    return (Directory().text(6, "Canon EOS 5D Mark II").text(7, "Firmware Version 2.1.0")
            .text(9, "A. Photographer").bytes(at, base))


def tiff_block(make, model, thumbnail, exif_entries=()):
    exif = (Directory().rational(0x829A, 1, 125).rational(0x829D, 28, 10)
            .add(0x9000, 7, 4, b"0230").text(0x9003, "2012:05:06 10:20:30"))
    for entry in exif_entries:
        exif.add(*entry)
    ifd0 = (Directory().text(0x10F, make).text(0x110, model).short(0x112, 1)
            .add(0x8769, 4, 1, lambda a, b: exif.bytes(a, b)))
    first = ifd0.bytes(8, 0)
    second = 8 + len(first)
    ifd1 = (Directory().short(0x103, 6).long(0x201, second + 2 + 12 * 3 + 4)
            .long(0x202, len(thumbnail)))
    return (b"II*\0" + struct.pack("<I", 8) + ifd0.bytes(8, 0, second) + ifd1.bytes(second, 0) +
            thumbnail)


def segment(header, body):
    body = header + body
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def xmp_packet(properties):
    return ("<?xpacket begin=\"\ufeff\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
            "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">%s</rdf:Description></rdf:RDF>"
            "</x:xmpmeta><?xpacket end=\"w\"?>" % properties).encode()


def converted(session, name, *arguments):
    path = session.root / name
    subprocess.run(["convert", *arguments, str(path)], check=True)
    return path.read_bytes()


def camera_photos(session):
    """{file name: (bytes, what the log says was left out of its JPEG, or None)}."""
    jpeg = converted(session, "plain.jpg", "-size", "900x600", "gradient:#e0a040-#2050c0")
    thumbnail = converted(session, "thumb.jpg", "-size", "160x120", "gradient:#e0a040-#2050c0")
    small = converted(session, "small.jpg", "-size", "16x12", "xc:#808080")

    def camera(tiff, *more):
        return jpeg[:2] + segment(b"Exif\0\0", tiff) + b"".join(more) + jpeg[2:]

    def commented(length):
        comment = b"ASCII\0\0\0" + b"c" * length
        return tiff_block("Sony", "DSC-RX100", small, [(0x9286, 7, len(comment), comment)])

    words = "harbour quay boats evening tide " * 2300
    long_xmp = xmp_packet("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%s</rdf:li>"
                          "</rdf:Alt></dc:description>" % words)
    png = converted(session, "plain.png", "-size", "900x600", "gradient:#40a0e0-#c05020")
    itxt = b"XML:com.adobe.xmp\0\0\0\0\0" + long_xmp
    chunk = struct.pack(">I", len(itxt)) + b"iTXt" + itxt + struct.pack(
        ">I", zlib.crc32(b"iTXt" + itxt))
    return {
        "canon.jpg": (camera(tiff_block("Canon", "Canon EOS 5D Mark II", thumbnail,
                                        [(0x927C, 7, 1, canon_maker_note)]),
                             segment(b"http://ns.adobe.com/xap/1.0/\0",
                                     xmp_packet("<xmp:Rating>3</xmp:Rating>"))), None),
        "olympus.jpg": (camera(tiff_block("OLYMPUS IMAGING CORP.", "E-M5", thumbnail,
                                          [(0x927C, 7, 1, olympus_maker_note)])),
                        "its maker note"),
        "twice.jpg": (camera(tiff_block("NIKON CORPORATION", "NIKON D7000", thumbnail),
                             segment(b"http://ns.adobe.com/xap/1.0/\0", xmp_packet(
                                 "<xmp:Rating>3</xmp:Rating><xmp:Rating>4</xmp:Rating>"))),
                      "its XMP packet, which cannot be read"),
        "comment.jpg": (camera(commented(60000 + 65400 - len(commented(60000)))),
                        "the EXIF thumbnail"),
        "long.png": (png[:33] + chunk + png[33:], "its XMP packet, as it"),
    }


def webp_pictures(session):
    """Lossless WebP pictures as cwebp makes them: {file name: bytes}."""
    text = "The minutes of the meeting of the harbour board, held on the fourth of May"
    sources = {
        "page.webp": ["-size", "2480x3508", "xc:white", "-font", "DejaVu-Sans", "-pointsize",
                      "46", "-fill", "black", "-annotate", "+300+300", text],
        "sky.webp": ["-size", "4000x3000", "gradient:#4a90d9-#e8f4ff"],
    }
    pictures = {}
    for name, arguments in sources.items():
        png = session.root / (name + ".png")
        subprocess.run(["convert", *arguments, str(png)], check=True)
        out = session.root / name
        subprocess.run(["cwebp", "-quiet", "-lossless", str(png), "-o", str(out)], check=True)
        pictures[name] = out.read_bytes()
    return pictures


def read_whole(path):
    """What djpeg, exiv2 and identify say against the file; empty when they read it whole."""
    problems = []
    for argv in (["djpeg", "-outfile", "/dev/null"], ["exiv2", "-pa"],
                 ["identify", "-regard-warnings"]):
        run = subprocess.run(argv + [str(path)], capture_output=True, text=True)
        errors = [line for line in run.stderr.splitlines() if "No Exif data found" not in line]
        if run.returncode not in (0, 253) or errors:
            problems.append("%s: %s" % (argv[0], "; ".join(errors)[:300] or run.returncode))
    return problems


def listed(path):
    run = subprocess.run(["exiv2", "-pa", str(path)], capture_output=True, text=True)
    return run.stdout + run.stderr


def body(session, args):
    lumisk = session.launch()
    session.wait_window("— Photo Catalog")
    expected = camera_photos(session)
    photos = []
    for name, (data, _) in expected.items():
        photos.append(session.home / name)
        photos[-1].write_bytes(data)
    catalog = session.hand_over_photos(photos)
    # A script adds the WebP pictures.
    for name, data in webp_pictures(session).items():
        photos.append(session.home / name)
        photos[-1].write_bytes(data)
        answer = session.run(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                              "--object-path", catalog, "--method",
                              CATALOG_INTERFACE + ".AddPhoto",
                              "{'File': <'%s'>}" % photos[-1]], check=False)
        session.expect("()" in answer, "AddPhoto of %s answered %r" % (name, answer))

    # Each photo exported as a JPEG with its EXIF data and a thumbnail.
    folder = session.root / "exported"
    folder.mkdir()
    entries = session.entries(catalog)
    session.expect(len(entries) == len(photos), "%d photos in the catalog, not %d" % (
        len(entries), len(photos)))
    for serial in entries:
        answer = session.run(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                              "--object-path", "%s/entry/%d" % (catalog, serial), "--method",
                              ENTRY_INTERFACE + ".Export",
                              "{'File': <'%s'>, 'Format': <'JPEG'>, 'PreserveEXIF': <true>, "
                              "'CreateThumbnail': <true>}" % folder], check=False)
        session.expect("()" in answer, "Export of entry %d answered %r" % (serial, answer))
    written = {path.stem: path for path in folder.iterdir()}
    for path in photos:
        stem = path.stem
        if not session.expect(stem in written, "%s was not exported: %s" % (
                path.name, sorted(written))):
            continue
        problems = read_whole(written[stem])
        session.expect(not problems, "%s is not read whole: %s" % (written[stem].name, problems))
    for name, (_, left_out) in expected.items():
        out = written.get(Path(name).stem)
        if out is None:
            continue
        said = "%s: metadata left out: %s" % (out, left_out)
        if left_out:
            session.expect(said in lumisk.output(), "the log does not say %r" % said)
        else:
            session.expect("%s: metadata left out" % out not in lumisk.output(),
                           "the log says metadata was left out of %s" % out.name)
    for stem, wanted, unwanted in (("canon", ["Exif.Canon.ImageType", "Xmp.xmp.Rating"], []),
                                   ("olympus", ["OLYMPUS IMAGING CORP."], ["Olympus"]),
                                   ("twice", ["NIKON CORPORATION"], ["Xmp."]),
                                   ("comment", ["Exif.Photo.UserComment"], ["Exif.Thumbnail"]),
                                   ("long", ["Exif.Thumbnail.JPEGInterchangeFormat"], ["Xmp."])):
        if stem not in written:
            continue
        text = listed(written[stem])
        for line in wanted:
            session.expect(line in text, "%s lists no %s" % (written[stem].name, line))
        for line in unwanted:
            session.expect(line not in text, "%s lists %s" % (written[stem].name, line))

    # The layout printed to disk, a photo a page, with EXIF data, thumbnail and profile.
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "LayoutArrangement", "<0.0>")
    printed = session.root / "printed"
    printed.mkdir()
    answer = session.run(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                          "--object-path", catalog, "--method", CATALOG_INTERFACE + ".PrintToDisk",
                          "{'Path': <'%s'>, 'Format': <'JPEG'>, 'Resolution': <72.0>}" % printed],
                         check=False)
    pages = sorted(printed.iterdir())
    session.expect(len(pages) >= len(photos), "print to disk answered %r and wrote %d files for "
                   "%d photos" % (answer, len(pages), len(photos)))
    for page in pages:
        problems = read_whole(page)
        session.expect(not problems, "%s is not read whole: %s" % (page.name, problems))
        session.expect("Exif.Thumbnail.JPEGInterchangeFormat" in listed(page),
                       "%s has no EXIF thumbnail" % page.name)


if __name__ == "__main__":
    sys.exit(d.scenario("camera_photos", body))
