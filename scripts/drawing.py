"""What the scripts that draw the application's images share: shapes as tests of a
point, and writers of RGBA pixels (rows top to bottom, 8 bits a channel) as PNG and TIFF."""
import struct, zlib


def png(path, w, h, pixels):
    raw = b''.join(b'\0' + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def tiff(path, w, h, pixels):
    """One uncompressed strip with unassociated alpha."""
    data = bytes(pixels)
    bits_offset = 8
    strip_offset = bits_offset + 8
    ifd_offset = strip_offset + len(data)
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 4, bits_offset), (259, 3, 1, 1),
               (262, 3, 1, 2), (273, 4, 1, strip_offset), (277, 3, 1, 4), (278, 3, 1, h),
               (279, 4, 1, len(data)), (284, 3, 1, 1), (338, 3, 1, 2)]
    out = b'II*\0' + struct.pack('<I', ifd_offset) + struct.pack('<4H', 8, 8, 8, 8) + data
    out += struct.pack('<H', len(entries))
    for tag, kind, count, value in entries:
        packed = struct.pack('<H', value) + b'\0\0' if kind == 3 and count == 1 else struct.pack('<I', value)
        out += struct.pack('<HHI', tag, kind, count) + packed
    out += struct.pack('<I', 0)
    with open(path, 'wb') as f:
        f.write(out)


# Shapes: functions of (x, y), y downward, true inside.
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)

def polygon(*points):
    def inside(x, y):
        hit = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside

def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


# Shapes are tested at GRID x GRID points per pixel, so edges are smooth.
GRID = 4


def render(w, h, layers):
    """Paints (shape, (r, g, b, a)) layers in order; answers RGBA bytes."""
    pixels = []
    for py in range(h):
        for px in range(w):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(GRID):
                for sx in range(GRID):
                    x = px + (sx + 0.5) / GRID
                    y = py + (sy + 0.5) / GRID
                    colour = (0.0, 0.0, 0.0, 0.0)
                    for shape, paint in layers:
                        if shape(x, y):
                            a = paint[3]
                            colour = tuple(paint[i] * a + colour[i] * (1 - a) for i in range(3)) + \
                                (a + colour[3] * (1 - a),)
                    # Premultiplied while averaged, so edges blend with what lies under them.
                    for i in range(3):
                        total[i] += colour[i] * colour[3]
                    total[3] += colour[3]
            n = GRID * GRID
            alpha = total[3] / n
            rgb = [total[i] / total[3] if total[3] else 0.0 for i in range(3)]
            pixels += [int(round(c * 255)) for c in rgb] + [int(round(alpha * 255))]
    return pixels


def hex_colour(text, alpha=1.0):
    return tuple(int(text[i:i + 2], 16) / 255 for i in (0, 2, 4)) + (alpha,)


# Shapes that are also written as SVG, for images shipped both as a scalable
# drawing and as pixels: each tests a point as the shapes above do, within its
# box (x0, y0, x1, y1), and gives its SVG element.
class Shape:
    def __call__(self, x, y):
        x0, y0, x1, y1 = self.box
        return x0 <= x <= x1 and y0 <= y <= y1 and self.inside(x, y)


def _number(value):
    return ('%.2f' % value).rstrip('0').rstrip('.')


class Circle(Shape):
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r = cx, cy, r
        self.box = (cx - r, cy - r, cx + r, cy + r)

    def inside(self, x, y):
        return (x - self.cx) ** 2 + (y - self.cy) ** 2 <= self.r * self.r

    def element(self, attributes):
        return '<circle cx="%s" cy="%s" r="%s"%s/>' % (
            _number(self.cx), _number(self.cy), _number(self.r), attributes)


class Ring(Shape):
    """The band between two circles about one centre."""

    def __init__(self, cx, cy, outer, inner):
        self.cx, self.cy, self.outer, self.inner = cx, cy, outer, inner
        self.box = (cx - outer, cy - outer, cx + outer, cy + outer)

    def inside(self, x, y):
        d = (x - self.cx) ** 2 + (y - self.cy) ** 2
        return self.inner * self.inner <= d <= self.outer * self.outer

    def element(self, attributes):
        def circle(r):
            return 'M%s %sa%s %s 0 1 0 %s 0a%s %s 0 1 0 %s 0z' % (
                _number(self.cx - r), _number(self.cy), _number(r), _number(r), _number(2 * r),
                _number(r), _number(r), _number(-2 * r))
        return '<path fill-rule="evenodd" d="%s%s"%s/>' % (circle(self.outer), circle(self.inner),
                                                          attributes)


class Box(Shape):
    """A rectangle, its corners rounded by r."""

    def __init__(self, x0, y0, x1, y1, r=0):
        self.box, self.r = (x0, y0, x1, y1), r

    def inside(self, x, y):
        x0, y0, x1, y1 = self.box
        r = self.r
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r

    def element(self, attributes):
        x0, y0, x1, y1 = self.box
        corner = ' rx="%s"' % _number(self.r) if self.r else ''
        return '<rect x="%s" y="%s" width="%s" height="%s"%s%s/>' % (
            _number(x0), _number(y0), _number(x1 - x0), _number(y1 - y0), corner, attributes)


class Polygon(Shape):
    def __init__(self, *points):
        self.points = points
        self._inside = polygon(*points)
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.box = (min(xs), min(ys), max(xs), max(ys))

    def inside(self, x, y):
        return self._inside(x, y)

    def element(self, attributes):
        return '<polygon points="%s"%s/>' % (
            ' '.join('%s,%s' % (_number(x), _number(y)) for x, y in self.points), attributes)


class Clipped(Shape):
    """The part of a shape inside another."""

    def __init__(self, shape, clip):
        self.shape, self.clip = shape, clip
        a, b = shape.box, clip.box
        self.box = (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))

    def inside(self, x, y):
        return self.shape(x, y) and self.clip(x, y)


def _colour_attributes(paint):
    text = ' fill="#%02x%02x%02x"' % tuple(int(round(c * 255)) for c in paint[:3])
    return text + (' fill-opacity="%s"' % _number(paint[3]) if paint[3] < 1 else '')


def svg(path, size, layers):
    """Writes (shape, paint) layers, painted in order, as an SVG drawing of size x size."""
    definitions, elements = [], []
    for shape, paint in layers:
        attributes = _colour_attributes(paint)
        if isinstance(shape, Clipped):
            name = 'clip%d' % len(definitions)
            definitions.append('<clipPath id="%s">%s</clipPath>' % (name, shape.clip.element('')))
            attributes += ' clip-path="url(#%s)"' % name
            shape = shape.shape
        elements.append(shape.element(attributes))
    text = ['<?xml version="1.0" encoding="UTF-8"?>',
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' %
            (size, size, size, size)]
    if definitions:
        text += ['<defs>'] + definitions + ['</defs>']
    text += elements + ['</svg>', '']
    with open(path, 'w') as f:
        f.write('\n'.join(text))


def render_scaled(size, design, layers):
    """render() of layers drawn on a design x design square, at size x size pixels."""
    k = design / size
    return render(size, size, [((lambda s: lambda x, y: s(x * k, y * k))(shape), paint)
                               for shape, paint in layers])
