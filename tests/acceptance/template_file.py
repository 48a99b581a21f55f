"""An independent reader of template files, for what a scenario must expect of one.

A template file is a 512-byte big-endian header area (a prefix of 8 words with
the magics "VARN" "VXTM", then 13 record offsets) followed by records, each a
32-byte header (tag in word 3, payload length in word 5) and an archive. An
archive starts with "LMAR" and a version word and holds one tagged value;
every value carries its own tag, so it can be walked without knowing the
classes inside.
"""
import struct

_OFFSET_TAGS = ["MODD", "DNAM", "DUID", "DCR8", "CATG", "DESC", "PGDS", "PINF", "POXY", "NIMG",
                None, "PAGE", "COPY"]


class _Archive:
    def __init__(self, data):
        if data[:4] != b"LMAR":
            raise ValueError("not an archive")
        self.data, self.position, self.classes = data, 8, []

    def take(self, count):
        chunk = self.data[self.position:self.position + count]
        if len(chunk) != count:
            raise ValueError("archive ends early")
        self.position += count
        return chunk

    def word(self):
        return struct.unpack("<I", self.take(4))[0]

    def text(self):
        return self.take(self.word()).decode("utf-8")

    def class_name(self):
        index = self.word()
        if index == 0xFFFFFFFF:
            self.classes.append(self.text())
            self.take(4)  # class version
            return self.classes[-1]
        return self.classes[index]

    def value(self):
        tag = self.take(1)[0]
        plain = {0x01: "<i", 0x02: "<q", 0x03: "<f", 0x04: "<d", 0x08: "<q"}
        if tag == 0x00:
            return None
        if tag in plain:
            fmt = plain[tag]
            return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]
        if tag == 0x05:
            return bool(self.take(1)[0])
        if tag == 0x06:
            return self.text()
        if tag == 0x07:
            return self.take(self.word())
        if tag == 0x09:
            return [self.value() for _ in range(self.word())]
        if tag == 0x0A:
            result = {}
            for _ in range(self.word()):
                name = self.text()
                result[name] = self.value()
            return result
        if tag in (0x0B, 0x0C):
            return struct.unpack("<2f", self.take(8))
        if tag == 0x0D:
            return struct.unpack("<4f", self.take(16))
        if tag in (0x10, 0x12):
            name, body = self.class_name(), []
            while self.data[self.position] != 0x1F:
                body.append(self.value())
            self.position += 1
            return {"class": name, "body": body}
        if tag == 0x11:
            return {"reference": self.word()}
        raise ValueError("unknown archive tag 0x%02x" % tag)


def unarchive(data):
    return _Archive(data).value()


class Rect:
    def __init__(self, centre_x, centre_y, width, height):
        self.left, self.bottom = centre_x - width / 2, centre_y - height / 2
        self.width, self.height = width, height

    @property
    def right(self):
        return self.left + self.width

    @property
    def top(self):
        return self.bottom + self.height

    def contains(self, x, y):
        return self.left <= x <= self.right and self.bottom <= y <= self.top

    def __repr__(self):
        return "(%g, %g, %g x %g)" % (self.left, self.bottom, self.width, self.height)


class Template:
    """The parts of a template file a user's output depends on; page space grows upward."""

    def __init__(self, path):
        data = open(path, "rb").read()
        prefix = struct.unpack_from(">8I", data, 0)
        if prefix[2:4] != (0x5641524E, 0x5658544D):  # "VARN", "VXTM"
            raise ValueError("%s is not a template file" % path)
        self.path = path
        self.version = prefix[4]
        self.records = {}
        for tag, offset in zip(_OFFSET_TAGS, struct.unpack_from(">13I", data, 32)):
            if tag is None or offset == 0:
                continue
            header = struct.unpack_from(">8I", data, offset)
            self.records[tag] = unarchive(data[offset + 32:offset + 32 + header[5]])
        self.name = self.records.get("DNAM")
        self.document_id = self.records.get("DUID")
        page = self.records["PGDS"]
        self.page_width = page["width"] * page["ppu"]
        self.page_height = page["height"] * page["ppu"]
        self.objects = self.records.get("PAGE") or []

    def of_kind(self, kind):
        return [o for o in self.objects if o.get("kind") == kind]

    @staticmethod
    def rect(item):
        return Rect(item["center"]["x"], item["center"]["y"], item["size"]["width"],
                    item["size"]["height"])

    def print_areas(self):
        return [self.rect(o) for o in self.of_kind("TMPrintAreaObject")]

    def photo_cells(self):
        return [self.rect(o) for o in self.of_kind("TMPhotoObject")]

    def first_cell_in(self, area):
        """The first photo cell whose centre lies in the area."""
        return next(c for c in self.photo_cells()
                    if area.contains(c.left + c.width / 2, c.bottom + c.height / 2))

    def areas_holding_photos(self):
        """Print areas that a photo cell reaches into, a point inside their edges: each
        gives one file a page."""
        cells = self.photo_cells()
        return [a for a in self.print_areas()
                if any(c.left < a.right - 1 and a.left + 1 < c.right and c.bottom < a.top - 1 and
                       a.bottom + 1 < c.top for c in cells)]
