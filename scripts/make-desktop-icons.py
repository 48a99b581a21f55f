#!/usr/bin/env python3
"""Draws the icons the desktop shows for Lumisk into resources/icons/hicolor, as a
scalable SVG and as PNGs at the theme's usual sizes:

apps/lumisk                                  a camera in front of a print
mimetypes/application-x-lumisk-catalog       a page of photographs, a saved catalog
mimetypes/application-x-lumisk-template      a page of empty photo cells, a template

Each is drawn on a 256 x 256 square; up to 24 pixels a simpler drawing of
fewer, larger parts, its edges on whole pixels at 16, stays clear.
"""
import os

from drawing import Box, Circle, Clipped, Polygon, Ring, hex_colour, png, render_scaled, svg

OUT = os.path.join(os.path.dirname(__file__), '..', 'resources', 'icons', 'hicolor')
DESIGN = 256
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
TINY = 24

PAPER = hex_colour('fbfbf8')
EDGE = hex_colour('80848c')
FOLD = hex_colour('dcdde1')
SKY = hex_colour('9cc3e6')
SUN = hex_colour('f2c94c')
HILL = hex_colour('6fa56a')
FAR_HILL = hex_colour('a9c9a4')
BODY = hex_colour('3a3f47')
BODY_TOP = hex_colour('5b626d')
PRISM = hex_colour('2c3036')
SHUTTER = hex_colour('d2493e')
FLASH = hex_colour('e9ecf1')
RIM = hex_colour('c9ced6')
BARREL = hex_colour('1c1f24')
GLASS = hex_colour('264a78')
GLASS_INNER = hex_colour('4a82c4')
PUPIL = hex_colour('17273d')
GLINT = hex_colour('ffffff', 0.85)
CELL = hex_colour('dfe6ee')
CELL_EDGE = hex_colour('7d93ad')
TEXT = hex_colour('b5bac2')


def photo(x0, y0, x1, y1, tiny):
    """A landscape: sky, sun and two hills, cut to its rectangle."""
    w, h = x1 - x0, y1 - y0
    frame = Box(x0, y0, x1, y1)
    if tiny:
        return [(frame, SKY), (Clipped(Circle(x0 + 0.5 * w, y0 + 1.9 * h, 1.35 * h), frame), HILL)]
    return [(frame, SKY), (Clipped(Circle(x0 + 0.74 * w, y0 + 0.3 * h, 0.13 * h), frame), SUN),
            (Clipped(Circle(x0 + 0.8 * w, y0 + 1.3 * h, 0.72 * h), frame), FAR_HILL),
            (Clipped(Circle(x0 + 0.2 * w, y0 + 1.55 * h, 0.95 * h), frame), HILL)]


def lens(cx, cy, r, tiny):
    if tiny:
        return [(Circle(cx, cy, r), RIM), (Circle(cx, cy, 0.72 * r), GLASS),
                (Circle(cx - 0.25 * r, cy - 0.25 * r, 0.25 * r), GLINT)]
    return [(Circle(cx, cy, r), RIM), (Circle(cx, cy, 0.86 * r), BARREL),
            (Circle(cx, cy, 0.7 * r), GLASS), (Ring(cx, cy, 0.46 * r, 0.3 * r), GLASS_INNER),
            (Circle(cx, cy, 0.3 * r), PUPIL), (Circle(cx - 0.27 * r, cy - 0.27 * r, 0.14 * r), GLINT),
            (Circle(cx + 0.3 * r, cy + 0.3 * r, 0.06 * r), GLINT)]


def application(size):
    """A camera in front of a print that shows above it."""
    if size <= TINY:
        # Edges on whole pixels at 16.
        body = Box(16, 96, 240, 240, 32)
        return [(Box(48, 16, 208, 112), EDGE), (Box(64, 32, 192, 112), SKY),
                (Polygon((96, 64), (160, 64), (176, 96), (80, 96)), PRISM),
                (Box(176, 80, 208, 96), SHUTTER), (body, BODY),
                (Clipped(Box(16, 96, 240, 128), body), BODY_TOP)] + lens(128, 168, 64, True)
    # Edges on whole pixels at 32.
    line = max(6, DESIGN / size)
    body = Box(16, 88, 240, 240, 28)
    return [(Box(40, 16, 216, 120, 4), EDGE),
            (Box(40 + line, 16 + line, 216 - line, 114, 2), PAPER)] + \
        photo(56, 32, 200, 104, False) + \
        [(Polygon((92, 56), (164, 56), (184, 88), (72, 88)), PRISM),
         (Box(184, 72, 216, 96, 6), SHUTTER), (body, BODY),
         (Clipped(Box(16, 88, 240, 120), body), BODY_TOP), (Box(32, 98, 72, 114, 4), FLASH)] + \
        lens(128, 164, 68, False)


def page(size):
    """A sheet with its top right corner folded down; its inner edges (x0, y0, x1, y1)."""
    if size <= TINY:
        left, top, right, bottom, fold, edge = 32, 16, 224, 240, 64, 16
    else:
        left, top, right, bottom, fold, edge = 40, 16, 216, 240, 48, max(4, DESIGN / size)
    outline = Polygon((left, top), (right - fold, top), (right, top + fold), (right, bottom),
                      (left, bottom))
    inner = Polygon((left + edge, top + edge), (right - fold, top + edge),
                    (right - edge, top + fold), (right - edge, bottom - edge),
                    (left + edge, bottom - edge))
    # The corner turned down, and its edge along the sheet.
    corner = Polygon((right - fold, top), (right - fold, top + fold), (right, top + fold))
    crease = Polygon((right - fold, top), (right - fold + edge, top),
                     (right - fold + edge, top + fold - edge), (right, top + fold - edge),
                     (right, top + fold), (right - fold, top + fold))
    return [(outline, EDGE), (inner, PAPER), (corner, FOLD), (crease, EDGE)]


def catalog(size):
    """Four photographs on a page, with the camera's lens as the program's mark."""
    layers = page(size)
    if size <= TINY:
        for x0, y0 in ((64, 96), (144, 96), (64, 160), (144, 160)):
            layers += photo(x0, y0, x0 + 48, y0 + 48, True)
        return layers
    line = max(3, DESIGN / size)
    for x0, y0 in ((62, 72), (132, 72), (62, 134), (132, 134)):
        layers += [(Box(x0 - line, y0 - line, x0 + 62 + line, y0 + 54 + line), EDGE)] + \
            photo(x0, y0, x0 + 62, y0 + 54, False)
    # Too small below 48 pixels to read as the lens.
    return layers + (lens(180, 214, 24, True) if size >= 48 else [])


def template(size):
    """A page laid out: two empty photo cells and lines of text."""
    layers = page(size)
    tiny = size <= TINY
    line = 16 if tiny else max(4, DESIGN / size)
    if tiny:
        cells = ((64, 80, 208, 160), (64, 176, 112, 224))
        rows = ((128, 176, 208), (128, 208, 192))
    else:
        cells = ((60, 64, 196, 142), (60, 152, 124, 200))
        rows = ((136, 152, 196), (136, 168, 190), (136, 184, 178), (60, 216, 196))
    for x0, y0, x1, y1 in cells:
        layers += [(Box(x0, y0, x1, y1), CELL_EDGE),
                   (Box(x0 + line, y0 + line, x1 - line, y1 - line), CELL)]
        if tiny:
            continue
        # The mountain that marks a cell as a place for a photograph.
        w, h = x1 - x0, y1 - y0
        layers.append((Polygon((x0 + 0.2 * w, y1 - 0.22 * h), (x0 + 0.42 * w, y0 + 0.35 * h),
                               (x0 + 0.58 * w, y0 + 0.6 * h), (x0 + 0.68 * w, y0 + 0.48 * h),
                               (x0 + 0.82 * w, y1 - 0.22 * h)), CELL_EDGE))
    for x0, y, x1 in rows:
        layers.append((Box(x0, y, x1, y + (16 if tiny else 8), 0 if tiny else 3), TEXT))
    return layers


ICONS = (('apps', 'lumisk', application),
         ('mimetypes', 'application-x-lumisk-catalog', catalog),
         ('mimetypes', 'application-x-lumisk-template', template))


if __name__ == '__main__':
    for context, name, drawing in ICONS:
        folder = os.path.join(OUT, 'scalable', context)
        os.makedirs(folder, exist_ok=True)
        svg(os.path.join(folder, name + '.svg'), DESIGN, drawing(DESIGN))
        for size in SIZES:
            folder = os.path.join(OUT, '%dx%d' % (size, size), context)
            os.makedirs(folder, exist_ok=True)
            png(os.path.join(folder, name + '.png'), size, size,
                render_scaled(size, DESIGN, drawing(size)))
