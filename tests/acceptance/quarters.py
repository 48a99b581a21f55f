"""Photos cut into four quarters of colours of their own, and how to tell them
apart again in what lumisk prints.

Photo n's quarters, clockwise from the top left, take the hues n, n+1, n+2 and
n+3 of eight hues an eighth of the colour circle apart: a quarter is told by
its hue alone, so a printed cell shows which photo it holds, which way up and
which part of it, whatever its lightness.
"""
import colorsys
import subprocess

HUES = list(range(0, 360, 45))
HUE_TOLERANCE = 18
SIZE = (600, 800)
# Quarters clockwise from the top left, and their centres as fractions (y down).
TL, TR, BR, BL = range(4)
NAMES = ["top left", "top right", "bottom right", "bottom left"]
CENTRES = {TL: (0.25, 0.25), TR: (0.75, 0.25), BR: (0.75, 0.75), BL: (0.25, 0.75)}


def rgb(hue):
    r, g, b = colorsys.hsv_to_rgb(hue / 360, 0.85, 0.85)
    return int(r * 255), int(g * 255), int(b * 255)


def hues(photo):
    """The hue of each quarter of a photo, clockwise from the top left."""
    return [HUES[(photo + k) % len(HUES)] for k in range(4)]


def make_photo(path, photo):
    """A JPEG of SIZE in four coloured quarters, without an orientation tag."""
    w, h = SIZE
    corners = {TL: (0, 0), TR: (w // 2, 0), BR: (w // 2, h // 2), BL: (0, h // 2)}
    argv = ["convert", "-size", "%dx%d" % SIZE, "xc:white"]
    for quarter, hue in enumerate(hues(photo)):
        x, y = corners[quarter]
        argv += ["-fill", "rgb(%d,%d,%d)" % rgb(hue), "-draw",
                 "rectangle %d,%d %d,%d" % (x, y, x + w // 2 - 1, y + h // 2 - 1)]
    subprocess.run(argv + ["-strip", "-quality", "92", str(path)], check=True)
    return path


def hue_of(colour):
    """The hue of a strong colour in degrees; None for white, grey or black."""
    h, s, v = colorsys.rgb_to_hsv(*(c / 255 for c in colour))
    return h * 360 if s >= 0.4 and v >= 0.3 else None


def same_hue(colour, hue):
    shown = hue_of(colour)
    return shown is not None and abs((shown - hue + 180) % 360 - 180) <= HUE_TOLERANCE


def cell_point(picture, cell, page_left, page_top, page_width, page_height, fx, fy):
    """A point of a cell (fractions of it, y down) in the pixels of a picture of the
    page part (left, top, width, height) in page points, page space growing upward."""
    x = cell.left + fx * cell.width
    y = cell.top - fy * cell.height
    px = int((x - page_left) / page_width * picture.width)
    py = int((page_top - y) / page_height * picture.height)
    return min(max(px, 0), picture.width - 1), min(max(py, 0), picture.height - 1)


def wrong_quarters(picture, wanted, point):
    """The quarters whose centre does not show the wanted hue: wanted maps a quarter
    to its hue, point maps fractions of the cell to the picture's pixels."""
    problems = []
    for quarter, hue in wanted.items():
        shown = picture.pixel(*point(*CENTRES[quarter]))
        if not same_hue(shown, hue):
            problems.append("the %s quarter shows %s, not the hue %d" % (NAMES[quarter], shown,
                                                                         hue))
    return problems
