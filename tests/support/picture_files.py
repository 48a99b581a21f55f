"""Picture files of the kinds the formats define, for the tests that read them.

Usage: picture_files.py FOLDER [NAME...]
Writes each picture NAME (one of PICTURES below), or every one when none is
named, into FOLDER, by its name; the build writes every one, once, for the
tests to copy. The kinds ImageMagick and libtiff's tools write are made by
them; the rest are written here, a few lines each: their headers, then their
pixels. Every picture is 64 x 48 pixels
of smooth colour (alpha falling off on its right half where it has alpha),
except those whose size is the point.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 64, 48
ICC = "/usr/share/color/icc/ghostscript"


def colour(x, y, width=WIDTH, height=HEIGHT):
    """16-bit red, green, blue and alpha of the pixel."""
    red = 65535 * x // (width - 1)
    green = 65535 * y // (height - 1)
    blue = 65535 * (x + y) // (width + height - 2)
    alpha = 65535 if x < width // 2 else 65535 * (height - 1 - y) // (height - 1)
    return red, green, blue, alpha


def grey(x, y):
    red, green, blue, alpha = colour(x, y)
    return (red + green + blue) // 3, alpha


def rows(top_first=True):
    order = range(HEIGHT) if top_first else range(HEIGHT - 1, -1, -1)
    return [[colour(x, y) for x in range(WIDTH)] for y in order]


# ---- PNG ---------------------------------------------------------------------

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def packed(values, depth):
    """Samples of `depth` bits, as a PNG's row holds them."""
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if depth == 8:
        return bytes(values)
    bits = "".join(format(v, "0%db" % depth) for v in values)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def png(colour_type, depth, transparent=None):
    """A PNG of the colour type at the depth; transparent: the tRNS chunk's samples."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    count = 1 << depth
    palette = [colour(i * (WIDTH - 1) // (count - 1), (i * 5) % HEIGHT) for i in range(count)] \
        if colour_type == 3 else []
    lines = []
    for y in range(HEIGHT):
        samples = []
        for x in range(WIDTH):
            red, green, blue, alpha = colour(x, y)
            level = (red + green + blue) // 3
            samples += {0: [level], 2: [red, green, blue], 3: [(x + 3 * y) % len(palette or [0])],
                        4: [level, alpha], 6: [red, green, blue, alpha]}[colour_type]
        if colour_type == 3:
            values = samples
        else:
            values = [s >> (16 - depth) for s in samples]
        line = packed(values, depth)
        assert len(line) == (WIDTH * channels * depth + 7) // 8
        lines.append(b"\0" + line)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, depth,
                                                             colour_type, 0, 0, 0))
    if palette:
        data += chunk(b"PLTE", b"".join(bytes([r >> 8, g >> 8, b >> 8]) for r, g, b, _ in palette))
    if transparent is not None:
        data += chunk(b"tRNS", transparent)
    return data + chunk(b"IDAT", zlib.compress(b"".join(lines))) + chunk(b"IEND", b"")


# Where each of the seven passes of an interlaced PNG starts across and down, and its steps.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def interlaced_png(colour_type, depth, width, height):
    """A grey (0), RGB (2) or RGBA (6) PNG of the colours at the depth, interlaced: the rows
    of each pass, of its own pixels, one pass after another."""
    rows = []
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, height, dy):
            values = []
            for x in range(x0, width, dx):
                red, green, blue, alpha = colour(x, y, width, height)
                values += {0: [(red + green + blue) // 3], 2: [red, green, blue],
                           6: [red, green, blue, alpha]}[colour_type]
            # A pass without pixels across has no rows.
            if values:
                rows.append(b"\0" + packed([v >> (16 - depth) for v in values], depth))
    return b"\x89PNG\r\n\x1a\n" + \
        chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1)) + \
        chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")


def png_transparent_colour(depth):
    """A colour that the picture holds, as its tRNS chunk gives it."""
    red, green, blue, _ = colour(10, 10)
    shift = 16 - depth
    return struct.pack(">HHH", red >> shift, green >> shift, blue >> shift)


def png_transparent_grey(depth):
    return struct.pack(">H", grey(10, 10)[0] >> (16 - depth))


# ---- Targa -------------------------------------------------------------------

def runs(pixels, size):
    """Targa's runs of the pixels (each `size` bytes): a run for repeats, else literals."""
    out, i = b"", 0
    while i < len(pixels):
        same = 1
        while i + same < len(pixels) and same < 128 and pixels[i + same] == pixels[i]:
            same += 1
        if same > 1:
            out += bytes([0x80 | (same - 1)]) + pixels[i]
            i += same
            continue
        literal = 1
        while (i + literal < len(pixels) and literal < 128 and
               (i + literal + 1 >= len(pixels) or pixels[i + literal] != pixels[i + literal + 1])):
            literal += 1
        out += bytes([literal - 1]) + b"".join(pixels[i:i + literal])
        i += literal
    return out


def targa(kind, depth, identifier=b"", run_length=False, top_first=False, map_depth=0):
    """kind: "colour" (15, 16, 24 or 32 bits), "grey" (8) or "mapped" (8-bit indexes into
    a map of map_depth-bit entries)."""
    pixels, palette = [], []
    for line in rows(top_first):
        for red, green, blue, alpha in line:
            if kind == "grey":
                pixels.append(bytes([((red + green + blue) // 3) >> 8]))
            elif kind == "mapped":
                entry = (red >> 13, green >> 13, blue >> 14)
                if entry not in palette:
                    palette.append(entry)
                pixels.append(bytes([palette.index(entry)]))
            elif depth == 32:
                pixels.append(bytes([blue >> 8, green >> 8, red >> 8, alpha >> 8]))
            elif depth == 24:
                pixels.append(bytes([blue >> 8, green >> 8, red >> 8]))
            else:
                pixels.append(struct.pack("<H", (red >> 11) << 10 | (green >> 11) << 5 |
                                          (blue >> 11)))
    colour_map = b""
    if kind == "mapped":
        assert len(palette) <= 256
        for red, green, blue in palette:
            red, green, blue = red * 255 // 7, green * 255 // 7, blue * 255 // 3
            colour_map += bytes([blue, green, red]) + (b"\xff" if map_depth == 32 else b"")
    image_type = {"mapped": 1, "colour": 2, "grey": 3}[kind] + (8 if run_length else 0)
    descriptor = (8 if depth == 32 else 0) | (0x20 if top_first else 0)
    header = struct.pack("<BBBHHBHHHHBB", len(identifier), 1 if kind == "mapped" else 0,
                         image_type, 0, len(palette), map_depth, 0, 0, WIDTH, HEIGHT,
                         8 if kind == "mapped" else depth, descriptor)
    body = runs(pixels, len(pixels[0])) if run_length else b"".join(pixels)
    return header + identifier + colour_map + body


# ---- BMP ---------------------------------------------------------------------

def bmp(header_size, bits, compression=0, masks=(), masks_after=False, colours=None):
    """A BMP with an info header of header_size bytes, its bottom row first: palettes for
    1, 2, 4 and 8 bits, of `colours` colours (all the bits hold by default); 16 and 32 bits
    coded with masks (red, green, blue and alpha), given in the header from 52 bytes on, or
    after it."""
    count = (colours or 1 << bits) if bits <= 8 else 0
    palette = b"".join(bytes([b >> 8, g >> 8, r >> 8]) + (b"" if header_size == 12 else b"\0")
                       for r, g, b, _ in (colour(i * (WIDTH - 1) // max(count - 1, 1), i % HEIGHT)
                                          for i in range(count)))
    lines = []
    for y in range(HEIGHT - 1, -1, -1):
        if bits <= 8:
            values = [(x * count // WIDTH + y) % count for x in range(WIDTH)]
            bitstring = "".join(format(v, "0%db" % bits) for v in values)
            data = bytes(int(bitstring[i:i + 8].ljust(8, "0"), 2)
                         for i in range(0, len(bitstring), 8))
        elif bits == 24:
            data = b"".join(bytes([b >> 8, g >> 8, r >> 8]) for r, g, b, _ in
                            (colour(x, y) for x in range(WIDTH)))
        else:
            data = b""
            for x in range(WIDTH):
                value = 0
                for sample, mask in zip(colour(x, y), masks):
                    width = bin(mask).count("1")
                    shift = (mask & -mask).bit_length() - 1
                    value |= (sample >> (16 - width)) << shift
                data += struct.pack("<H" if bits == 16 else "<I", value)
        lines.append(data + b"\0" * (-len(data) % 4))
    pixels = b"".join(lines)
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, WIDTH, HEIGHT, 1, bits, compression,
                           len(pixels), 2835, 2835, 0, 0)
    mask_bytes = b"".join(struct.pack("<I", m) for m in masks)
    after = b""
    if header_size >= 52:
        info += mask_bytes
    elif masks_after:
        after = mask_bytes
    info = info.ljust(header_size, b"\0")
    offset = 14 + header_size + len(after) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + after + \
        palette + pixels


# ---- GIF ---------------------------------------------------------------------

def gif_codes(indexes, code_size, extra=(), end=True):
    """The LZW codes of the indexes, each given as it is, a clear code before the table would
    widen them; then the `extra` codes and the end code: the data sub-blocks, code size
    first."""
    clear = 1 << code_size
    codes, given = [clear], 0
    for index in indexes:
        if given == clear - 2:
            codes.append(clear)
            given = 0
        codes.append(index)
        given += 1
    codes += list(extra) + ([clear + 1] if end else [])
    bits, count, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += code_size + 1
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    return bytes([code_size]) + blocks + b"\0"


def gif_table(colours):
    """A colour table of the colours, filled up to a power of two: its flags' bits, and it."""
    bits = max(1, (len(colours) - 1).bit_length())
    table = b"".join(bytes(c) for c in colours) + b"\0" * 3 * ((1 << bits) - len(colours))
    return bits - 1, table


def gif_frame(place, colours, indexes, extra=(), local=False):
    """A frame at place (left, top, width, height) of indexes into the colours."""
    bits, table = gif_table(colours)
    return b"," + struct.pack("<HHHHB", *place, 0x80 | bits if local else 0) + \
        (table if local else b"") + gif_codes(indexes, max(2, bits + 1), extra)


def gif(screen, colours, frames, global_table=True):
    """A GIF of the frames on a screen (width, height), the colours its global table."""
    bits, table = gif_table(colours)
    return b"GIF89a" + struct.pack("<HHBBB", *screen, 0x80 | bits if global_table else 0, 0, 0) + \
        (table if global_table else b"") + b"".join(frames) + b";"


FOUR = [(200, 30, 30), (30, 160, 40), (30, 40, 200), (230, 200, 20)]


def gif_damaged(kind):
    """A GIF of 8 x 6 pixels of FOUR whose codes name a string past the table, name colours
    past a table of two, or end before the frame's last pixel."""
    indexes = [(x + y) % 4 for y in range(6) for x in range(8)]
    if kind == "index":
        return gif((8, 6), FOUR[:2], [gif_frame((0, 0, 8, 6), FOUR[:2], indexes)])
    if kind == "code":
        return gif((8, 6), FOUR, [gif_frame((0, 0, 8, 6), FOUR, indexes[:19], extra=[7])])
    return gif((8, 6), FOUR, [gif_frame((0, 0, 8, 6), FOUR, indexes[:40])])


def gif_pixel_local_table():
    """An animation on a screen of 120 x 124 whose first frame is one pixel at (30, 40) in a
    table of its own, the screen's background a colour of its global table; the next frame
    the whole screen in another colour."""
    whole = [1] * (120 * 124)
    return gif((120, 124), FOUR[2:], [gif_frame((30, 40, 1, 1), FOUR[:2], [0], local=True),
                                      gif_frame((0, 0, 120, 124), FOUR[:2], whole, local=True)])


# ---- TIFF --------------------------------------------------------------------

def camera_ycbcr_tiff(width=640, height=480):
    """A camera's uncompressed YCbCr TIFF, colour sampled once for two pixels across: two
    bytes a pixel."""
    data = bytearray()
    for y in range(height):
        for x in range(0, width, 2):
            for dx in (0, 1):
                red, green, blue, _ = colour(x + dx, y, width, height)
                data.append(round(0.299 * (red >> 8) + 0.587 * (green >> 8) + 0.114 * (blue >> 8)))
            red, green, blue, _ = colour(x, y, width, height)
            r, g, b = red >> 8, green >> 8, blue >> 8
            data.append(max(0, min(255, round(128 - 0.168736 * r - 0.331264 * g + 0.5 * b))))
            data.append(max(0, min(255, round(128 + 0.5 * r - 0.418688 * g - 0.081312 * b))))
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, None), (259, 3, 1, 1),
               (262, 3, 1, 6), (273, 4, 1, None), (277, 3, 1, 3), (278, 4, 1, height),
               (279, 4, 1, len(data)), (284, 3, 1, 1), (530, 3, 2, None), (531, 3, 1, 2)]
    directory = 8
    extra = directory + 2 + 12 * len(entries) + 4
    pixels = extra + 6
    out = b"II*\0" + struct.pack("<IH", directory, len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            out += struct.pack("<HHII", tag, kind, count, extra)
        elif tag == 273:
            out += struct.pack("<HHII", tag, kind, count, pixels)
        elif tag == 530:
            out += struct.pack("<HHIHH", tag, kind, count, 2, 1)
        elif kind == 3:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    return out + struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8) + bytes(data)


# ---- made by the formats' tools ---------------------------------------------

def tool(*argv):
    subprocess.run(argv, check=True)


def source(folder, alpha=False):
    """A 16-bit PNG of the colours, for the tools to convert."""
    path = os.path.join(folder, "source.png")
    with open(path, "wb") as f:
        f.write(png(6 if alpha else 2, 16))
    return path


def converted(*arguments, alpha=False, kind=None):
    """Converted by ImageMagick; kind: the format written, when not the name's."""
    def make(path, folder):
        tool("convert", source(folder, alpha), *arguments, kind + ":" + path if kind else path)
    return make


def separated(*arguments, alpha=False):
    """Converted by ImageMagick, then stored plane by plane by tiffcp."""
    def make(path, folder):
        contiguous = os.path.join(folder, "contiguous.tif")
        tool("convert", source(folder, alpha), *arguments, contiguous)
        tool("tiffcp", "-p", "separate", contiguous, path)
    return make


def webp(path, folder):
    png_path = os.path.join(folder, "for-webp.png")
    tool("convert", source(folder), "-depth", "8", png_path)
    tool("cwebp", "-quiet", png_path, "-o", path)


def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + b"\0" * (len(data) & 1)


def webp_unpadded(exif):
    """The photo as cwebp makes it, in WebP's extended form with an EXIF chunk of odd length
    last, its pad byte left out."""
    def make(path, folder):
        webp(path, folder)
        with open(path, "rb") as f:
            data = f.read()
        width, height = struct.unpack("<HH", data[26:30])
        extended = riff_chunk(b"VP8X", struct.pack("<I", 0x08) + (width - 1).to_bytes(3, "little") +
                              (height - 1).to_bytes(3, "little")) + data[12:]
        assert len(exif) & 1
        body = b"WEBP" + extended + b"EXIF" + struct.pack("<I", len(exif)) + exif
        with open(path, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    return make


# A TIFF block of no entries, and a byte: an EXIF chunk of odd length.
ODD_EXIF = b"II*\0" + struct.pack("<IHI", 8, 0, 0) + b"\0"


def written(data):
    def make(path, folder):
        with open(path, "wb") as f:
            f.write(data() if callable(data) else data)
    return make


def jpeg_with_frame(marker, precision=8):
    """A baseline JPEG by ImageMagick whose frame header says another process or precision."""
    def make(path, folder):
        baseline = os.path.join(folder, "baseline.jpg")
        tool("convert", source(folder), "-depth", "8", baseline)
        with open(baseline, "rb") as f:
            data = bytearray(f.read())
        at = data.index(b"\xff\xc0")
        data[at + 1] = marker
        data[at + 4] = precision
        with open(path, "wb") as f:
            f.write(data)
    return make


# ---- damaged ------------------------------------------------------------------

def damaged_png(crc_only):
    """An RGB PNG whose data chunk fails its CRC, or whose compressed data is damaged under a
    right CRC."""
    data = bytearray(png(2, 8))
    at = data.index(b"IDAT") - 4
    length = struct.unpack(">I", data[at:at + 4])[0]
    if crc_only:
        data[at + 8 + length] ^= 0xFF
        return bytes(data)
    body = bytearray(data[at + 8:at + 8 + length])
    for i in range(16, len(body) - 8):
        body[i] = (body[i] * 7 + 13) & 0xFF
    return bytes(data[:at]) + chunk(b"IDAT", bytes(body)) + bytes(data[at + 12 + length:])


def cut(made, keep):
    """A picture the tool made, cut after `keep` of its bytes (a fraction)."""
    def make(path, folder):
        made(path, folder)
        with open(path, "r+b") as f:
            f.truncate(int(os.path.getsize(path) * keep))
    return make


def cut_end(made, drop):
    """A picture the tool made, less its last `drop` bytes."""
    def make(path, folder):
        made(path, folder)
        with open(path, "r+b") as f:
            f.truncate(os.path.getsize(path) - drop)
    return make


def jpeg_cut_at_last_row(path, folder):
    """A baseline JPEG with a restart marker after each row of blocks, cut just after the
    last one: its last row of blocks holds nothing of the file."""
    ppm = os.path.join(folder, "for-cjpeg.ppm")
    tool("convert", source(folder), "-depth", "8", ppm)
    tool("cjpeg", "-restart", "1", "-quality", "95", "-outfile", path, ppm)
    with open(path, "rb") as f:
        data = f.read()
    last = max(data.rfind(bytes([0xFF, 0xD0 + n])) for n in range(8))
    with open(path, "wb") as f:
        f.write(data[:last + 2])


def animated_gif(path, folder):
    """Three frames of the colours, each turned about another way."""
    first = source(folder)
    tool("convert", first, "(", first, "-flop", ")", "(", first, "-flip", ")", "-depth", "8",
         "-loop", "0", path)


def gif_first_frame_end(data):
    """Where the first frame of a GIF ends, past its data's terminator."""
    at = 13 + ((3 << ((data[10] & 7) + 1)) if data[10] & 0x80 else 0)
    while True:
        block = data[at]
        if block == 0x21:
            at += 2
        else:
            flags = data[at + 9]
            # The frame's header, its colour table, and its code size.
            at += 10 + ((3 << ((flags & 7) + 1)) if flags & 0x80 else 0) + 1
        while data[at]:
            at += 1 + data[at]
        at += 1
        if block == 0x2C:
            return at


def cut_after_first_frame(extra):
    """The animated GIF, cut `extra` bytes past its first frame's end, or at 80 % of it."""
    def make(path, folder):
        animated_gif(path, folder)
        with open(path, "rb") as f:
            data = f.read()
        keep = gif_first_frame_end(data) + extra if extra is not None else len(data) * 4 // 5
        with open(path, "wb") as f:
            f.write(data[:keep])
    return make


def tiff_strips(data):
    """A little-endian TIFF's strips: (offset, byte count) each."""
    at = struct.unpack("<I", data[4:8])[0]
    values = {}
    for n in range(struct.unpack("<H", data[at:at + 2])[0]):
        tag, kind, count, value = struct.unpack("<HHII", data[at + 2 + 12 * n:at + 14 + 12 * n])
        if tag in (273, 279):
            size = 2 if kind == 3 else 4
            if count * size <= 4:
                values[tag] = [value & 0xFFFF if size == 2 else value][:count]
            else:
                values[tag] = list(struct.unpack("<%d%s" % (count, "H" if size == 2 else "I"),
                                                 data[value:value + count * size]))
    return list(zip(values[273], values[279]))


def garbage_strip(path, folder):
    """A deflated TIFF of three strips whose middle one is garbage."""
    tool("convert", source(folder), "-depth", "8", "-compress", "zip", "-define",
         "tiff:rows-per-strip=16", "-define", "tiff:endian=lsb", path)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offset, count = tiff_strips(data)[1]
    data[offset:offset + count] = bytes((i * 37 + 11) & 0xFF for i in range(count))
    with open(path, "wb") as f:
        f.write(data)


def unread_frame_with_thumbnail(path, folder):
    """A JPEG with an EXIF thumbnail, so that its thumbnail is made, whose frame takes a
    quantization table it never defines, so that its picture is not."""
    tool("convert", source(folder), "-depth", "8", "-quality", "95", path)
    thumbnail = path[:-4] + "-thumb.jpg"
    tool("convert", source(folder), "-depth", "8", "-resize", "32x24", thumbnail)
    tool("exiv2", "-q", "-it", path)
    os.remove(thumbnail)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = 2
    while data[at + 1] != 0xC0:
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    for component in range(data[at + 9]):
        data[at + 12 + 3 * component] = 3
    with open(path, "wb") as f:
        f.write(data)


# ---- further kinds: read by the formats' own libraries, and turned photos ------

def png_wide_transparency():
    """A 16-bit colour PNG whose left half is one colour, the one its tRNS chunk makes
    transparent: most of its pixels are transparent, not one in thousands."""
    red, green, blue, _ = colour(10, 10)
    lines = []
    for y in range(HEIGHT):
        line = b""
        for x in range(WIDTH):
            sample = (red, green, blue) if x < WIDTH // 2 else colour(x, y)[:3]
            line += struct.pack(">HHH", *sample)
        lines.append(b"\0" + line)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 16, 2,
                                                              0, 0, 0)) + \
        chunk(b"tRNS", struct.pack(">HHH", red, green, blue)) + \
        chunk(b"IDAT", zlib.compress(b"".join(lines))) + chunk(b"IEND", b"")


def tiff_entries(entries, values_at):
    """A little-endian TIFF directory of (tag, type, values) entries, SHORTs (3) or LONGs
    (4), whose values that do not fit in an entry stand from values_at on: the directory,
    and those values."""
    size = {3: 2, 4: 4}
    directory = struct.pack("<H", len(entries))
    values = b""
    for tag, kind, numbers in sorted(entries):
        packed = b"".join(struct.pack("<H" if kind == 3 else "<I", n) for n in numbers)
        if len(packed) <= 4:
            directory += struct.pack("<HHI", tag, kind, len(numbers)) + packed.ljust(4, b"\0")
        else:
            directory += struct.pack("<HHII", tag, kind, len(numbers), values_at + len(values))
            values += packed
            values += b"\0" * (len(values) % 2)
    assert all(kind in size for _, kind, _ in entries)
    return directory + struct.pack("<I", 0), values


def two_directory_tiff():
    """A 64 x 48 RGB picture, then a second directory of 32 x 24 whose strips, a row each,
    stand apart in reverse order, as a slide scanner's smaller pictures do: exiv2 copies
    none of them, for want of one run of bytes."""
    first = b"".join(bytes(v >> 8 for v in colour(x, y)[:3]) for y in range(HEIGHT)
                     for x in range(WIDTH))
    width, height = WIDTH // 2, HEIGHT // 2
    rows = [b"".join(bytes(v >> 8 for v in colour(x, y, width, height)[2::-1])
                     for x in range(width)) for y in range(height)]

    def directories(pixels_at):
        second_at = pixels_at + len(first)
        # Each row, reversed, then four bytes apart.
        offsets = [second_at + (height - 1 - y) * (len(rows[0]) + 4) for y in range(height)]
        common = [(258, 3, [8, 8, 8]), (259, 3, [1]), (262, 3, [2]), (277, 3, [3])]
        zero = common + [(256, 3, [WIDTH]), (257, 3, [HEIGHT]), (273, 4, [pixels_at]),
                         (278, 3, [HEIGHT]), (279, 4, [len(first)])]
        one = common + [(254, 4, [1]), (256, 3, [width]), (257, 3, [height]), (273, 4, offsets),
                        (278, 3, [1]), (279, 4, [len(rows[0])] * height)]
        directory0, values0 = tiff_entries(zero, 8 + 2 + 12 * len(zero) + 4)
        one_at = 8 + len(directory0) + len(values0)
        directory1, values1 = tiff_entries(one, one_at + 2 + 12 * len(one) + 4)
        directory0 = directory0[:-4] + struct.pack("<I", one_at)
        return directory0 + values0 + directory1 + values1, offsets

    head, _ = directories(0)
    head, offsets = directories(8 + len(head))
    second = b"".join(rows[y] + b"\xee" * 4 for y in range(height - 1, -1, -1))
    return b"II*\0" + struct.pack("<I", 8) + head + first + second


def tiled_tiff(kind, bits, tile=16, slack=0):
    """An uncompressed tiled TIFF of `kind` ("grey" or "rgb") at `bits` a sample, in tiles
    of tile x tile pixels whose byte counts claim `slack` bytes more than the tile holds
    (the bytes being there, zero)."""
    samples = 3 if kind == "rgb" else 1
    across, down = (WIDTH + tile - 1) // tile, (HEIGHT + tile - 1) // tile
    row_bytes = (tile * samples * bits + 7) // 8
    tiles = []
    for ty in range(down):
        for tx in range(across):
            data = b""
            for y in range(ty * tile, ty * tile + tile):
                values = []
                for x in range(tx * tile, tx * tile + tile):
                    red, green, blue, _ = colour(min(x, WIDTH - 1), min(y, HEIGHT - 1))
                    values += [red, green, blue] if kind == "rgb" else [(red + green + blue) // 3]
                if bits == 16:
                    data += b"".join(struct.pack("<H", v) for v in values)
                elif bits == 8:
                    data += bytes(v >> 8 for v in values)
                else:
                    line = "".join("1" if v >= 32768 else "0" for v in values)
                    data += bytes(int(line[i:i + 8].ljust(8, "0"), 2)
                                  for i in range(0, len(line), 8))
            assert len(data) == row_bytes * tile
            tiles.append(data + b"\0" * slack)
    entries = [(256, 3, [WIDTH]), (257, 3, [HEIGHT]), (258, 3, [bits] * samples), (259, 3, [1]),
               (262, 3, [2 if kind == "rgb" else 1]), (277, 3, [samples]), (284, 3, [1]),
               (322, 3, [tile]), (323, 3, [tile])]
    count = len(tiles)
    # The offsets are known once the directory's size is: placeholders of that size first.
    placeholder = entries + [(324, 4, [0] * count), (325, 4, [0] * count)]
    directory, values = tiff_entries(placeholder, 8 + len(tiff_entries(placeholder, 0)[0]))
    pixels_at = 8 + len(directory) + len(values)
    offsets = [pixels_at + i * len(tiles[0]) for i in range(count)]
    entries += [(324, 4, offsets), (325, 4, [len(t) for t in tiles])]
    directory, values = tiff_entries(entries, 8 + len(directory))
    return b"II*\0" + struct.pack("<I", 8) + directory + values + b"".join(tiles)


def big_tiff(*arguments):
    """Converted by ImageMagick, then rewritten as a BigTIFF by tiffcp."""
    def make(path, folder):
        classic = os.path.join(folder, "classic.tif")
        tool("convert", source(folder), *arguments, classic)
        tool("tiffcp", "-8", classic, path)
    return make


def exif_oriented_jpeg(orientation):
    """A JPEG of two pixels, red and blue side by side, whose EXIF orientation is given."""
    def make(path, folder):
        plain = os.path.join(folder, "plain.jpg")
        tool("convert", "-size", "2x1", "xc:red", "-fill", "blue", "-draw", "point 1,0",
             "-quality", "95", plain)
        with open(plain, "rb") as f:
            data = f.read()
        directory = b"MM\0*" + struct.pack(">IH", 8, 1) + \
            struct.pack(">HHIHH", 0x112, 3, 1, orientation, 0) + struct.pack(">I", 0)
        payload = b"Exif\0\0" + directory
        with open(path, "wb") as f:
            f.write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload +
                    data[2:])
    return make


def cut_icc_profile(path, folder):
    """A CMYK JPEG through ghostscript's CMYK profile whose profile's first chunk is cut to
    half (its segment's length made to agree): the profile holds less than its header says."""
    whole = os.path.join(folder, "cmyk.jpg")
    PICTURES["cmyk.jpg"](whole, folder)
    with open(whole, "rb") as f:
        data = f.read()
    at = data.index(b"ICC_PROFILE\0") - 4
    length = struct.unpack(">H", data[at + 2:at + 4])[0]
    kept = (length - 16) // 2
    segment = b"\xff\xe2" + struct.pack(">H", 16 + kept) + data[at + 4:at + 18 + kept]
    with open(path, "wb") as f:
        f.write(data[:at] + segment + data[at + 2 + length:])


# ---- damaged where the door sees it -------------------------------------------

def png_without_palette():
    """A PNG of palette indexes whose palette is left out."""
    data = png(3, 4)
    at = data.index(b"PLTE") - 4
    length = struct.unpack(">I", data[at:at + 4])[0]
    return data[:at] + data[at + 12 + length:]


def grey_strip_tiff(compression, strip, skip=0):
    """A grey 8-bit TIFF whose file holds `strip` and whose one strip begins `skip` bytes
    into it, as long."""
    entries = [(256, 3, [WIDTH]), (257, 3, [HEIGHT]), (258, 3, [8]), (259, 3, [compression]),
               (262, 3, [1]), (277, 3, [1]), (278, 3, [HEIGHT])]
    size = len(tiff_entries(entries + [(273, 4, [0]), (279, 4, [0])], 0)[0])
    entries += [(273, 4, [8 + size + skip]), (279, 4, [len(strip)])]
    directory, values = tiff_entries(entries, 8 + size)
    assert not values
    return b"II*\0" + struct.pack("<I", 8) + directory + strip


def grey_samples():
    return bytes(grey(x, y)[0] >> 8 for y in range(HEIGHT) for x in range(WIDTH))


PICTURES = {
    # Decoded as the independent decoders decode them.
    "rgb16-transparent.png": written(lambda: png(2, 16, png_transparent_colour(16))),
    "rgb8-transparent.png": written(lambda: png(2, 8, png_transparent_colour(8))),
    "grey16-transparent.png": written(lambda: png(0, 16, png_transparent_grey(16))),
    "grey2.png": written(lambda: png(0, 2)),
    "palette4-transparent.png": written(lambda: png(3, 4, bytes(range(0, 256, 16)))),
    "rgba16.png": written(lambda: png(6, 16)),
    "rgb16-planar.tif": converted("-depth", "16", "-interlace", "plane"),
    "rgba16-planar.tif": converted("-depth", "16", "-interlace", "plane", alpha=True),
    "rgb8-planar.tif": separated("-depth", "8"),
    "grey-alpha8.tif": converted("-depth", "8", "-type", "GrayscaleAlpha", alpha=True),
    "grey-alpha16.tif": converted("-depth", "16", "-type", "GrayscaleAlpha", alpha=True),
    "palette8.tif": converted("-depth", "8", "-colors", "200", "-type", "Palette"),
    "camera-ycbcr.tif": written(camera_ycbcr_tiff),
    "colour24-id.tga": written(lambda: targa("colour", 24, identifier=b"A harbour at dusk")),
    "colour32-runs-top.tga": written(lambda: targa("colour", 32, run_length=True, top_first=True)),
    "colour16.tga": written(lambda: targa("colour", 16)),
    "mapped.tga": written(lambda: targa("mapped", 8, map_depth=24)),
    "mapped-runs.tga": written(lambda: targa("mapped", 8, run_length=True, map_depth=32)),
    "grey.tga": written(lambda: targa("grey", 8)),
    "grey-runs-top.tga": written(lambda: targa("grey", 8, run_length=True, top_first=True)),
    "v3-alpha.bmp": written(lambda: bmp(56, 32, 3, (0xFF0000, 0xFF00, 0xFF, 0xFF000000))),
    "alpha-masks.bmp": written(lambda: bmp(40, 32, 6, (0xFF00, 0xFF0000, 0xFF000000, 0xFF),
                                           masks_after=True)),
    "v2-565.bmp": written(lambda: bmp(52, 16, 3, (0xF800, 0x07E0, 0x001F))),
    "palette2.bmp": written(lambda: bmp(40, 2)),
    "core24.bmp": written(lambda: bmp(12, 24)),
    # The same pixels as the BMPs before them, in kinds ImageMagick reads: the first
    # version's header it misreads, and 2-bit palettes and masks after a 40-byte header it
    # does not read.
    "twin-v2-565.bmp": written(lambda: bmp(124, 16, 3, (0xF800, 0x07E0, 0x001F))),
    "twin-alpha-masks.bmp": written(lambda: bmp(124, 32, 3, (0xFF00, 0xFF0000, 0xFF000000, 0xFF))),
    "twin-palette2.bmp": written(lambda: bmp(40, 8, colours=4)),
    # Through ghostscript's CMYK profile, which it embeds; libjpeg stores CMYK as
    # YCCK under Adobe's marker, inverted.
    "cmyk.jpg": converted("-depth", "8", "-profile", ICC + "/srgb.icc", "-profile",
                          ICC + "/default_cmyk.icc", "-quality", "95"),
    "cmyk-no-profile.jpg": converted("-depth", "8", "-colorspace", "CMYK", "-strip", "-quality", "95"),
    "photo.jpg": converted("-depth", "8"),
    "photo.webp": webp,
    # Its last chunk of odd length without its pad byte, as dwebp and ImageMagick read it.
    "exif-unpadded.webp": webp_unpadded(ODD_EXIF),
    # Interlaced, their sides no multiple of a pass's steps.
    "rgba16-interlaced-odd.png": written(lambda: interlaced_png(6, 16, 67, 45)),
    "grey2-interlaced-odd.png": written(lambda: interlaced_png(0, 2, 67, 45)),
    "wide.jpg": converted("-resize", "1000x1!"),
    "tall.jpg": converted("-resize", "1x1000!"),
    # Read through the formats' own libraries, or turned by their EXIF orientation.
    "rgb16-transparent-half.png": written(png_wide_transparency),
    "grey8-tiled.tif": written(lambda: tiled_tiff("grey", 8)),
    "grey8-tiled-loose.tif": written(lambda: tiled_tiff("grey", 8, slack=768)),
    "grey16-tiled-loose.tif": written(lambda: tiled_tiff("grey", 16, slack=512)),
    "grey1-tiled-loose.tif": written(lambda: tiled_tiff("grey", 1, slack=992)),
    "rgb8-tiled-loose.tif": written(lambda: tiled_tiff("rgb", 8, slack=256)),
    "lab8.tif": converted("-depth", "8", "-colorspace", "Lab"),
    "lab16.tif": converted("-depth", "16", "-colorspace", "Lab"),
    "bigtiff.tif": big_tiff("-depth", "8", "-compress", "zip"),
    "grey-alpha8-planar.tif": separated("-depth", "8", "-type", "GrayscaleAlpha", alpha=True),
    "oriented6.jpg": exif_oriented_jpeg(6),
    "oriented8.jpg": exif_oriented_jpeg(8),
    "cmyk-cut-profile.jpg": cut_icc_profile,
    # Damaged where the door sees it, each refused for its own reason.
    "strip-past-end.tif": written(lambda: grey_strip_tiff(1, grey_samples(), skip=1024)),
    "cut.gif": cut(converted("-depth", "8"), 0.6),
    "two-directories.tif": written(two_directory_tiff),
    "animated.gif": animated_gif,
    # Their first frame whole, a later one cut: read as their first frame.
    "animated-cut.gif": cut_after_first_frame(None),
    "animated-cut-after-first.gif": cut_after_first_frame(3),
    # Frames smaller than their screens: ImageMagick's, its background its one colour, at
    # (50, 60) and at (0, 0); and one pixel in a table of its own, the screen's background a
    # colour of the global one.
    "small-frame.gif": lambda path, folder: tool("convert", "-size", "2x2", "xc:red", "-repage",
                                                 "120x124+50+60", path),
    "small-frame-corner.gif": lambda path, folder: tool("convert", "-size", "2x2", "xc:red",
                                                        "-repage", "120x124+0+0", path),
    "pixel-local-table.gif": written(gif_pixel_local_table),
    "interlaced.gif": converted("-depth", "8", "-interlace", "GIF"),
    "transparent.gif": converted("-depth", "8", alpha=True),
    "no-palette.png": written(png_without_palette),
    # Refused, each for its own reason.
    "lossless.jpg": jpeg_with_frame(0xC3),
    "twelve-bit.jpg": jpeg_with_frame(0xC1, precision=12),
    "float.tif": converted("-depth", "32", "-define", "quantum:format=floating-point"),
    "thirty-two-bit.tif": converted("-depth", "32"),
    "interleaved.tga": written(lambda: targa("colour", 24)[:17] + b"\x40" + targa("colour", 24)[18:]),
    # Its map type says it has no map: its first bytes look like an icon's directory's.
    "mapped-no-map-type.tga": written(lambda: targa("mapped", 8, map_depth=24)[:1] + b"\0" +
                                      targa("mapped", 8, map_depth=24)[2:]),
    "jpeg-inside.bmp": written(lambda: bmp(40, 24)[:30] + struct.pack("<I", 4) + bmp(40, 24)[34:]),
    "icon.ico": converted("-resize", "32x32"),
    "icon.png": converted("-resize", "32x32", kind="ico"),
    "bitmap.pbm": converted("-monochrome"),
    "radiance.hdr": converted(),
    # OpenEXR's magic number, version 2 and an empty header: enough to tell it.
    "open.exr": written(b"\x76\x2f\x31\x01\x02\0\0\0\0"),
    "farbfeld.ff": written(lambda: b"farbfeld" + struct.pack(">II", 2, 2) + b"\xff" * 32),
    "quite-ok.qoi": written(lambda: b"qoif" + struct.pack(">IIBB", 2, 2, 3, 0) + b"\xfe\xff\0\0" * 4 +
                            b"\0" * 7 + b"\x01"),
    # Damaged after a sound header.
    "crc.png": written(lambda: damaged_png(True)),
    "damaged-data.png": written(lambda: damaged_png(False)),
    "cut.jpg": cut(converted("-depth", "8", "-quality", "95"), 0.5),
    "garbage-strip.tif": garbage_strip,
    "unread-frame-with-thumbnail.jpg": unread_frame_with_thumbnail,
    # Without their end marker, or half of it, their scans whole: read as libjpeg reads them.
    # Cut three bytes into the scan: refused.
    "no-end-marker.jpg": cut_end(converted("-depth", "8", "-quality", "95"), 2),
    "half-end-marker.jpg": cut_end(converted("-depth", "8", "-quality", "95"), 1),
    "no-end-marker-progressive.jpg": cut_end(converted("-depth", "8", "-interlace", "JPEG"), 2),
    "cmyk-no-end-marker.jpg": cut_end(lambda path, folder: PICTURES["cmyk.jpg"](path, folder), 2),
    "cut-near-end.jpg": cut_end(converted("-depth", "8", "-quality", "95"), 5),
    # A photo of 1600 x 1000 less its last 60 bytes: part of its last row of blocks; and
    # one whose last row of blocks is left out whole.
    "cut-60.jpg": cut_end(lambda path, folder: tool("convert", "-size", "1600x1000", "-seed", "7",
                                                    "plasma:fractal", "-quality", "90", path), 60),
    "cut-at-last-row.jpg": jpeg_cut_at_last_row,
    "cut-near-end-progressive.jpg": cut_end(converted("-depth", "8", "-interlace", "JPEG"), 5),
    "cmyk-cut-near-end.jpg": cut_end(lambda path, folder: PICTURES["cmyk.jpg"](path, folder), 5),
}


# ---- our own readers: damaged runs and palettes, 32-bit Targa alpha, V5 BMP, large ----

def bmp_of(width, height, bits, compression, pixels, colours):
    """A BMP with a 40-byte header, a palette of `colours` colours of the gradient, and the
    pixel data as given: stored rows or runs."""
    palette = b"".join(bytes([b >> 8, g >> 8, r >> 8, 0]) for r, g, b, _ in
                       (colour(i * (WIDTH - 1) // max(colours - 1, 1), i % HEIGHT)
                        for i in range(colours)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels),
                       2835, 2835, colours, 0)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + \
        pixels


def bmp_runs_past_2_31():
    """One pixel, then 8.43 M runs of 255 pixels in its one row: 16.9 MB, 2^31 pixels and
    more."""
    return bmp_of(1, 1, 8, 1, b"\xff\x00" * 8_430_000 + b"\x00\x01", 2)


def bmp_runs_moving_past_edge():
    """A row of runs, then a move 60 rows on, past the picture's last row."""
    return bmp_of(WIDTH, HEIGHT, 8, 1, b"\x40\x01\x00\x00" + b"\x00\x02\x0a\x3c" +
                  b"\x10\x01\x00\x01", 16)


def bmp_runs_to_row_end(past_row=0, past_last=0, past_every=0):
    """8-bit runs of 16 colours whose every row ends exactly at its end, then an end of line:
    a run and a run of literal pixels, then a run to the row's end. Row 9's last literal run
    and row 20's last run pass it by `past_row` pixels (an encoder's slip that other readers
    cut at the row's end), the last row's last by `past_last`, every other row's last run by
    `past_every`."""
    out = bytearray()
    for y in range(HEIGHT):
        first, literal = 20 + y % 7, 9
        last = WIDTH - first - literal
        out += bytes([first, y % 16, 0, literal]) + \
            bytes((x * 3 + y) % 16 for x in range(literal)) + b"\0"
        if y == 9:
            count = last + past_row
            out += bytes([0, count]) + bytes((x + 5) % 16 for x in range(count)) + \
                b"\0" * (count & 1)
        else:
            out += bytes([last + (past_row if y == 20 else past_last if y == HEIGHT - 1
                                  else past_every), (y * 5 + 3) % 16])
        out += b"\0\0"
    return bmp_of(WIDTH, HEIGHT, 8, 1, bytes(out + b"\0\1"), 16)


def bmp_runs_with_gaps():
    """8-bit runs that leave pixels out, as encoders of sparse pictures write them: every
    third row ended at its middle, and row 20 moved from after its first 10 pixels to row 23's
    16th; what they pass over takes the palette's first colour."""
    out = bytearray()
    y = 0
    while y < HEIGHT:
        if y == 20:
            out += bytes([10, 3, 0, 2, 5, 3, WIDTH - 15, 7, 0, 0])
            y += 4
            continue
        out += bytes([WIDTH if y % 3 else WIDTH // 2, (y * 5 + 3) % 16, 0, 0])
        y += 1
    return bmp_of(WIDTH, HEIGHT, 8, 1, bytes(out + b"\0\1"), 16)


def bmp_index_outside_palette():
    """4-bit stored pixels over a palette of 4 colours, two of whose indexes are 9 and 10."""
    row = bytes((x % 4) << 4 | (x + 1) % 4 for x in range(WIDTH // 2))
    pixels = bytearray(row * HEIGHT)
    pixels[-5] = 0x9A
    return bmp_of(WIDTH, HEIGHT, 4, 0, bytes(pixels), 4)


def bmp_large_runs(bits, side=2048):
    """Runs as an encoder writes them, a colour of the gradient each, an end of line a row."""
    out = bytearray()
    for y in range(side):
        for x in range(0, side, 255):
            index = (x + y) * 15 // (2 * side - 2)
            out += bytes([min(255, side - x), index if bits == 8 else index << 4 | index])
        out += b"\0\0"
    return bmp_of(side, side, bits, 1 if bits == 8 else 2, bytes(out + b"\0\1"), 16)


def bmp_large_stored(side=1024):
    row = bytes((x * 3 + i) & 0xFF for x in range(side) for i in range(3))
    return bmp_of(side, side, 24, 0, row * side, 0)


def targa_extension(attributes_type):
    """Targa 2.0's extension area, saying what the fourth byte of a 32-bit colour holds,
    for after the pixels of a file of `at` bytes, and the footer that points to it."""
    def after(at):
        area = bytearray(495)
        struct.pack_into("<H", area, 0, 495)
        area[494] = attributes_type
        return bytes(area) + struct.pack("<II", at, 0) + b"TRUEVISION-XFILE.\0"
    return after


def targa_alpha_unsaid(attributes_type=None):
    """32-bit true colour whose descriptor counts no alpha bits, its fourth byte alpha."""
    data = bytearray(targa("colour", 32))
    data[17] &= 0xF0
    if attributes_type is not None:
        data += targa_extension(attributes_type)(len(data))
    return bytes(data)


def targa_runs_of_96(width, height, packets):
    """24-bit runs of 96 pixels each, a colour of the gradient each: from the middle of a row
    on into the next, as the format's first version lets them."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 24, 0)
    body = b""
    for i in range(packets):
        red, green, blue, _ = colour((i * 37) % WIDTH, (i * 17) % HEIGHT)
        body += bytes([0x80 | 95, blue >> 8, green >> 8, red >> 8])
    return header + body


def targa_index_outside_map():
    """Colour-mapped, its map's first entry numbered 1: index 0 names no colour."""
    data = bytearray(targa("mapped", 8, map_depth=24))
    struct.pack_into("<H", data, 3, 1)
    return bytes(data)


def targa_large_runs(side=2048):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, side, side, 24, 0x20)
    body = bytearray()
    for y in range(side):
        for x in range(0, side, 128):
            body += bytes([0xFF, x * 255 // side, y * 255 // side, 128])
    return header + bytes(body)


def targa_large_stored(side=1024):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 24, 0)
    return header + bytes((x * 3 + i) & 0xFF for x in range(side) for i in range(3)) * side


def png_large_chunks(side=1024):
    """Stored 8-bit RGB of a grain, its image data in chunks of 8 KB as libpng writes them,
    its EXIF orientation (6) after them."""
    noise = random.Random(7).randbytes(side * 3 + 1024)
    data = zlib.compress(b"".join(b"\0" + noise[y % 1024:y % 1024 + side * 3]
                                  for y in range(side)), 0)
    exif = b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 274, 3, 1, 6, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) + \
        b"".join(chunk(b"IDAT", data[at:at + 8192]) for at in range(0, len(data), 8192)) + \
        chunk(b"eXIf", exif) + chunk(b"IEND", b"")


def webp_large(path, folder):
    """A lossy WebP of a grain, 1024 x 1024 pixels."""
    png_path = os.path.join(folder, "for-large-webp.png")
    tool("convert", source(folder), "-resize", "1024x1024!", "-seed", "7", "-attenuate", "0.5",
         "+noise", "Uniform", "-depth", "8", png_path)
    tool("cwebp", "-quiet", "-q", "100", png_path, "-o", path)


def plain_tiff(width, height, rows_per_strip):
    """8-bit RGB, stored in strips of rows, as the program's own pictures are."""
    row = bytes((x * 3 + i) & 0xFF for x in range(width) for i in range(3))
    strips = (height + rows_per_strip - 1) // rows_per_strip
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, None), (259, 3, 1, 1),
               (262, 3, 1, 2), (273, 4, strips, None), (277, 3, 1, 3),
               (278, 4, 1, rows_per_strip), (279, 4, strips, None)]
    directory = 8
    bits_at = directory + 2 + 12 * len(entries) + 4
    offsets_at = bits_at + 6
    counts_at = offsets_at + 4 * strips
    # One strip's offset and count stand in their entries.
    pixels_at = counts_at + 4 * strips if strips > 1 else offsets_at
    offsets, counts = [], []
    for strip in range(strips):
        rows = min(rows_per_strip, height - strip * rows_per_strip)
        offsets.append(pixels_at + strip * rows_per_strip * len(row))
        counts.append(rows * len(row))
    out = b"II*\0" + struct.pack("<IH", directory, len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits_at
        elif tag == 273:
            value = offsets[0] if strips == 1 else offsets_at
        elif tag == 279:
            value = counts[0] if strips == 1 else counts_at
        out += struct.pack("<HHIHH" if kind == 3 and count == 1 else "<HHII", tag, kind, count,
                           *((value, 0) if kind == 3 and count == 1 else (value,)))
    out += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8)
    if strips > 1:
        out += struct.pack("<%dI" % strips, *offsets) + struct.pack("<%dI" % strips, *counts)
    return out + row * height


def tiff_with_count(tag, count):
    """The plain TIFF, its entry of the tag claiming `count` values (tag 0: its directory
    claiming `count` entries)."""
    data = bytearray(plain_tiff(WIDTH, HEIGHT, HEIGHT))
    if tag == 0:
        struct.pack_into("<H", data, 8, count)
        return bytes(data)
    for n in range(struct.unpack_from("<H", data, 8)[0]):
        at = 10 + 12 * n
        if struct.unpack_from("<H", data, at)[0] == tag:
            struct.pack_into("<I", data, at + 4, count)
    return bytes(data)


def iso_media(brand, compatible=b""):
    """The first boxes of an ISO media file: its type, then free space."""
    ftyp = brand + b"\0\0\0\0" + compatible
    return struct.pack(">I", 8 + len(ftyp)) + b"ftyp" + ftyp + struct.pack(">I", 1024) + \
        b"free" + bytes(1016)


def png_with_chunk(kind, length):
    """The 8-bit RGB PNG with a chunk of that type after its header, claiming `length`
    bytes."""
    data = png(2, 8)
    header_end = 8 + 25
    return data[:header_end] + struct.pack(">I", length) + kind + data[header_end:]


def copied(path_from):
    def make(path, folder):
        with open(path_from, "rb") as f, open(path, "wb") as out:
            out.write(f.read())
    return make


# Told by their first bytes, each named for what it is, and damage the door
# names as it stands.
REASONS = {
    "nul-chunk.png": written(lambda: png_with_chunk(b"ID\0\x7f", 0x7FFFFFFF)),
    "movie.mp4": written(lambda: iso_media(b"isom", b"isomiso2avc1mp41")),
    "movie.mov": written(lambda: iso_media(b"qt  ", b"qt  ")),
    "voice.m4a": written(lambda: iso_media(b"M4A ", b"M4A mp42isom")),
    "phone.3gp": written(lambda: iso_media(b"3gp4", b"3gp4isom")),
    # QuickTime's files may begin with another box: its size's high bytes are zeros.
    "old.mov": written(lambda: struct.pack(">I", 8) + b"wide" + struct.pack(">I", 1032) + b"mdat" +
                       bytes(1024)),
    "photo.heic": written(lambda: iso_media(b"mif1", b"mif1heic")),
    "photo.avif": written(lambda: iso_media(b"avif", b"avifmif1miaf")),
    "scan.dcm": written(lambda: bytes(128) + b"DICM" + struct.pack("<HHI", 2, 0, 4) + bytes(64)),
    "profile.icc": copied(ICC + "/srgb.icc"),
    "bitmap.wbmp": converted("-resize", "32x24", "-monochrome", kind="wbmp"),
    "count-past-end.tif": written(lambda: tiff_with_count(273, 0x10000000)),
    "directory-past-end.tif": written(lambda: tiff_with_count(0, 0xFFFF)),
    "bigtiff-offsets-0.tif": written(lambda: b"II+\0" + bytes(4) + struct.pack("<Q", 16) +
                                     plain_tiff(WIDTH, HEIGHT, HEIGHT)[8:]),
}
PICTURES.update(REASONS)


OWN_READERS = {
    # Damaged: each fails its decode saying why.
    "runs-past-2-31.bmp": written(bmp_runs_past_2_31),
    "runs-move-past-edge.bmp": written(bmp_runs_moving_past_edge),
    "index-outside-palette.bmp": written(bmp_index_outside_palette),
    "runs-past-end.tga": written(lambda: targa_runs_of_96(WIDTH, HEIGHT - 1, 32)),
    "index-outside-map.tga": written(targa_index_outside_map),
    "codes-past-table.gif": written(lambda: gif_damaged("code")),
    "index-outside-table.gif": written(lambda: gif_damaged("index")),
    "codes-end-early.gif": written(lambda: gif_damaged("end")),
    # Cut short: refused at the door.
    "cut-stored.bmp": written(lambda: bmp(40, 24)[:-100]),
    "cut-stored.tga": written(lambda: targa("colour", 24)[:-100]),
    # Read as the independent decoders read them.
    "alpha-unsaid32.tga": written(targa_alpha_unsaid),
    "runs-across-rows.tga": written(lambda: targa_runs_of_96(WIDTH, HEIGHT, 32)),
    "runs-to-row-end.bmp": written(bmp_runs_to_row_end),
    # Cut at the row's end, as other readers cut it: its twin is the one above. The last
    # row's run too, as every row's of the third.
    "runs-past-row-by-one.bmp": written(lambda: bmp_runs_to_row_end(past_row=1)),
    "runs-past-last-by-one.bmp": written(lambda: bmp_runs_to_row_end(past_last=1)),
    "runs-past-every-row.bmp": written(lambda: bmp_runs_to_row_end(past_last=3, past_every=3)),
    "runs-with-gaps.bmp": written(bmp_runs_with_gaps),
    "v5-alpha.bmp": written(lambda: bmp(124, 32, 3, (0xFF0000, 0xFF00, 0xFF, 0xFF000000))),
    # Its extension area says the fourth byte is no alpha; a twin of 24 bits.
    "alpha-ignored32.tga": written(lambda: targa_alpha_unsaid(attributes_type=1)),
    "twin-alpha-ignored32.tga": written(lambda: targa("colour", 24)),
    # Large, for the fuzzers.
    "large-runs.bmp": written(lambda: bmp_large_runs(8)),
    "large-runs4.bmp": written(lambda: bmp_large_runs(4)),
    "large-stored.bmp": written(bmp_large_stored),
    "large-runs.tga": written(targa_large_runs),
    "large-stored.tga": written(targa_large_stored),
    "large-plain.tif": written(lambda: plain_tiff(1024, 1024, 1024)),
    "large-chunks.png": written(png_large_chunks),
    "large-grain.webp": webp_large,
    "large-strips.tif": written(lambda: plain_tiff(1024, 512, 1)),
}
PICTURES.update(OWN_READERS)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name in sys.argv[2:] or PICTURES:
            PICTURES[name](os.path.join(folder, name), scratch)


if __name__ == "__main__":
    main()
