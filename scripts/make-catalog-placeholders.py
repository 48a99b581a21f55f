#!/usr/bin/env python3
"""Draws the photo catalog's stand-in pictures into resources/shared/Images.

CatalogDocument.png  a photo page, shown in a cell while its thumbnail is made
URL_Document.png     the same page with a globe, for a photo from a web address
MissingPhoto.png     a photo crossed out, for a photo whose file is missing
Globe.tiff           a globe, faint behind the text of a web address being fetched
Alert32.png          a warning sign, where a photo has no file of its own to describe

Shapes are tested at 4 x 4 points per pixel and painted in order, so edges are
smooth; the background stays transparent.
"""
import math, os

from drawing import both, disc, hex_colour, png, polygon, rect, render, tiff

OUT = os.path.join(os.path.dirname(__file__), '..', 'resources', 'shared', 'Images')


# More shapes, in pixel units from the top left.
def ellipse_ring(cx, cy, rx, ry, width):
    def inside(x, y):
        if rx <= 0:
            return abs(x - cx) <= width / 2 and abs(y - cy) <= ry
        outer = ((x - cx) / (rx + width / 2)) ** 2 + ((y - cy) / (ry + width / 2)) ** 2
        inner = ((x - cx) / max(rx - width / 2, 0.01)) ** 2 + ((y - cy) / (ry - width / 2)) ** 2
        return outer <= 1 <= inner
    return inside

def stroke(x0, y0, x1, y1, width):
    length = math.hypot(x1 - x0, y1 - y0)
    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length)))
        return math.hypot(x - (x0 + t * (x1 - x0)), y - (y0 + t * (y1 - y0))) <= width / 2
    return inside

PAPER = hex_colour('fbfbf8')
EDGE = hex_colour('8c8f96')
FOLD = hex_colour('dcdde1')
SKY = hex_colour('b9d3ea')
HILL = hex_colour('8fb58a')
FAR_HILL = hex_colour('b4cdb0')
SUN = hex_colour('f2d27a')
OCEAN = hex_colour('5f97cf')
LAND = hex_colour('7fae78')
LINE = hex_colour('2f5f93')
RED = hex_colour('c8423a')


def page(size):
    """A sheet with its top right corner folded down: shapes and their paints."""
    s = size / 128
    left, top, right, bottom, fold = 22 * s, 10 * s, 106 * s, 118 * s, 22 * s
    outline = polygon((left, top), (right - fold, top), (right, top + fold), (right, bottom),
                      (left, bottom))
    inner = polygon((left + 2.5 * s, top + 2.5 * s), (right - fold - 1 * s, top + 2.5 * s),
                    (right - 2.5 * s, top + fold + 1 * s), (right - 2.5 * s, bottom - 2.5 * s),
                    (left + 2.5 * s, bottom - 2.5 * s))
    corner = polygon((right - fold, top), (right - fold, top + fold), (right, top + fold))
    return [(outline, EDGE), (inner, PAPER), (corner, FOLD),
            (stroke(right - fold, top, right - fold, top + fold, 2.5 * s), EDGE),
            (stroke(right - fold, top + fold, right, top + fold, 2.5 * s), EDGE)]


def landscape(x0, y0, x1, y1, frame):
    """A small photograph: sky, sun, two hills, in a frame of the given width."""
    w, h = x1 - x0, y1 - y0
    window = rect(x0, y0, x1, y1)
    return [
        (window, EDGE),
        (rect(x0 + frame, y0 + frame, x1 - frame, y1 - frame), SKY),
        (both(rect(x0 + frame, y0 + frame, x1 - frame, y1 - frame),
              disc(x0 + 0.72 * w, y0 + 0.3 * h, 0.12 * h)), SUN),
        (both(rect(x0 + frame, y0 + frame, x1 - frame, y1 - frame),
              disc(x0 + 0.75 * w, y0 + 1.25 * h, 0.68 * h)), FAR_HILL),
        (both(rect(x0 + frame, y0 + frame, x1 - frame, y1 - frame),
              disc(x0 + 0.2 * w, y0 + 1.45 * h, 0.85 * h)), HILL),
    ]


def globe(cx, cy, r, line):
    """A globe: sea, two land masses, the rim, meridians and parallels."""
    ball = disc(cx, cy, r)
    layers = [(ball, OCEAN),
              (both(ball, polygon((cx - 0.7 * r, cy - 0.55 * r), (cx - 0.1 * r, cy - 0.75 * r),
                                  (cx + 0.05 * r, cy - 0.2 * r), (cx - 0.25 * r, cy + 0.3 * r),
                                  (cx - 0.6 * r, cy + 0.1 * r))), LAND),
              (both(ball, polygon((cx + 0.2 * r, cy + 0.05 * r), (cx + 0.75 * r, cy - 0.25 * r),
                                  (cx + 0.8 * r, cy + 0.45 * r), (cx + 0.3 * r, cy + 0.8 * r))),
               LAND)]
    for rx in (0.0, 0.45 * r, 0.8 * r):
        layers.append((both(ball, ellipse_ring(cx, cy, rx, r, line)), LINE))
    for k in (-0.5, 0.0, 0.5):
        y = cy + k * r
        half = math.sqrt(max(r * r - (k * r) ** 2, 0))
        layers.append((stroke(cx - half, y, cx + half, y, line), LINE))
    layers.append((ellipse_ring(cx, cy, r, r, line * 1.4), LINE))
    return layers


def catalog_document():
    return page(128) + landscape(34, 46, 94, 96, 2.5)


def url_document():
    return page(128) + globe(64, 72, 30, 2.2)


def missing_photo():
    # 4:3, as most photographs; crossed out from corner to corner.
    return landscape(6, 6, 154, 114, 4) + [(stroke(22, 100, 138, 20, 9), RED),
                                           (stroke(22, 20, 138, 100, 9), RED)]


def alert_sign(size):
    """A yellow triangle with an exclamation mark, as the grid's badge draws it."""
    s = size / 32
    return [(polygon((16 * s, 1 * s), (31 * s, 30 * s), (1 * s, 30 * s)), hex_colour('785000')),
            (polygon((16 * s, 4.2 * s), (28.6 * s, 28.5 * s), (3.4 * s, 28.5 * s)),
             hex_colour('ffc800')),
            (stroke(16 * s, 11 * s, 16 * s, 19 * s, 4 * s), hex_colour('000000')),
            (disc(16 * s, 25 * s, 2 * s), hex_colour('000000'))]


def globe_picture():
    # 4:3, so that it stays round where it is stretched over a 320 x 240 picture.
    return globe(80, 60, 52, 3)


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    png(os.path.join(OUT, 'CatalogDocument.png'), 128, 128, render(128, 128, catalog_document()))
    png(os.path.join(OUT, 'URL_Document.png'), 128, 128, render(128, 128, url_document()))
    png(os.path.join(OUT, 'MissingPhoto.png'), 160, 120, render(160, 120, missing_photo()))
    tiff(os.path.join(OUT, 'Globe.tiff'), 160, 120, render(160, 120, globe_picture()))
    png(os.path.join(OUT, 'Alert32.png'), 32, 32, render(32, 32, alert_sign(32)))
