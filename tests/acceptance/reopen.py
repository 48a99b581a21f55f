"""Reopening a catalog saved at once, and Revert to Saved after an enhancement.

Twenty photos are handed to lumisk and the catalog is saved right away, while
their thumbnails are still being made; after quitting and starting again, the
reopened catalog's grid shows every photo. Then a photo is enhanced and the
catalog reverted: nothing shows the enhancement any more, and the grid and the
photograph panel show the saved photo's pixels again.
"""
import colorsys
import concurrent.futures
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

COUNT = 20
CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
# A thumbnail covers a few thousand pixels of the screen, the photograph panel
# more than fifty thousand.
THUMBNAIL_PIXELS = 400
PANEL_PIXELS = 20000
# How long the cells in view show nothing new before the grid is scrolled on.
SETTLED_SECONDS = 1.5
# Wheel notches a turn: six turns take the drawer from its bottom to its top.
NOTCHES = 4


def colours():
    """Twenty colours far apart, none near white, grey or the selection's blue."""
    found = []
    for i in range(COUNT):
        r, g, b = colorsys.hsv_to_rgb(i / COUNT, 0.9 if i % 2 else 0.6, 0.75 if i % 2 else 0.55)
        found.append((int(r * 255), int(g * 255), int(b * 255)))
    return found


def make_busy_photos(folder, palette):
    """Large photos, one of each colour, with fine grain, so that their thumbnails take a
    while. One grain serves them all: a sample of channel c is a byte from 85 c to 85 c + 84,
    so that one translation table turns the grain into a photo's pixels, which libjpeg's
    cjpeg encodes, the encoders side by side. Drawing each with ImageMagick took five times
    the work."""
    width, height = 4000, 3000
    header = b"P6\n%d %d\n255\n" % (width, height)
    grain = bytearray(os.urandom(3 * width * height))
    for channel in range(3):
        grain[channel::3] = grain[channel::3].translate(
            bytes(85 * channel + v % 85 for v in range(256)))
    grain = bytes(grain)

    def make(path, colour):
        # A shift of -3 to 3 from the photo's colour in each channel.
        shade = bytes(min(255, max(0, colour[min(v // 85, 2)] + v % 7 - 3)) for v in range(256))
        with open(path, "wb") as out:
            encoder = subprocess.Popen(["cjpeg", "-quality", "95"], stdin=subprocess.PIPE,
                                       stdout=out)
            encoder.stdin.write(header)
            encoder.stdin.write(grain.translate(shade))
            encoder.stdin.close()
            d.check(encoder.wait() == 0, "cjpeg could not write %s" % path.name)
        return path

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as encoders:
        photos = [encoders.submit(make, folder / ("photo-%02d.jpg" % i), c)
                  for i, c in enumerate(palette)]
        return [photo.result() for photo in photos]


def count_near(histogram, colour, tolerance=22):
    return sum(n for shown, n in histogram.items() if d.near(shown, colour, tolerance))


def window_histogram(session, window):
    """How many pixels of each colour the window shows, nothing covering it."""
    rect = window.geometry()
    return session.wait_shown(window, rect, "the catalog window").histogram(*rect)


def see_every_thumbnail(session, window, palette, what):
    """Once the grid has shown every photo's thumbnail while the drawer was scrolled up
    and down with the mouse wheel, as a user looks through a grid taller than the
    window. With no photo selected, only the grid's cells show photos. The grid is scrolled on only once the cells in view have stopped
    filling in, as a user waits for them: scrolling them away asks for others first."""
    seen = set()
    steps = [4] * 6 + [5] * 6  # wheel up, then down
    turn = [0]
    last_news = [time.monotonic()]

    def all_seen():
        histogram = window_histogram(session, window)
        before = len(seen)
        seen.update(c for c in palette if count_near(histogram, c) >= THUMBNAIL_PIXELS)
        if len(seen) == len(palette):
            return True
        if len(seen) > before:
            last_news[0] = time.monotonic()
        elif time.monotonic() - last_news[0] >= SETTLED_SECONDS:
            # Over the drawer, at the window's right, where the window stands now: it
            # may be placed again once the window manager has framed it.
            x, y, width, height = window.geometry()
            session.move_pointer(x + width - 100, y + height // 2)
            session.xdotool("click", "--repeat", NOTCHES, steps[turn[0] % len(steps)])
            turn[0] += 1
            last_news[0] = time.monotonic()
        return False
    d.wait_until(all_seen, lambda: "%s: %d of %d photos in the grid (missing colours %s)" % (
        what, len(seen), len(palette), [c for c in palette if c not in seen][:5]),
                 interval=0.3)


def dominant_colour(histogram):
    """The most frequent colour that is neither grey nor white: a shown photo's."""
    return max((c for c in histogram if max(c) - min(c) > 40), key=lambda c: histogram[c])


def shows_large(session, window, colour):
    return count_near(window_histogram(session, window), colour) >= PANEL_PIXELS


def body(session, args):
    widgets = Widgets(session)
    palette = colours()
    photos = make_busy_photos(session.home, palette)
    saved = session.home / "Holiday.lumisk"

    # The catalog gets its file first, so that the save after the twenty photos
    # asks nothing and comes at once.
    lumisk = session.launch(env=ENVIRONMENT)
    window = session.wait_window("— Photo Catalog")
    # Tall enough for the drawer to show all twenty cells, which then all want
    # their thumbnails at once.
    window.move(0, 0, window.geometry()[2], 1000)
    session.expect(session.hand_over(photos[0]) == 0, "the first photo was not handed over")
    catalog = session.front_catalog()
    d.wait_until(lambda: len(session.entries(catalog)) == 1, "the first photo")
    session.save_as(window, saved)
    session.expect(session.hand_over(*photos[1:]) == 0, "the photos were not handed over")
    d.wait_until(lambda: len(session.entries(catalog)) == COUNT, "twenty photos")
    # The first photo selected, as the catalog is saved: the photograph panel shows it.
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "PhotoSelection", "<[0]>")
    written = saved.stat().st_mtime_ns
    window.key("ctrl+s")
    d.wait_until(lambda: saved.stat().st_mtime_ns != written, "the catalog saved again")
    session.quit(window, lumisk)

    lumisk = session.launch(env=ENVIRONMENT)
    first = session.wait_window("— Photo Catalog")
    window = session.open_catalog(first, saved)
    # The window keeps the frame it was saved with: no resize here, which would
    # ask the grid for thumbnails afresh.
    window.activate()
    see_every_thumbnail(session, window, palette, "the grid cells of the reopened catalog")
    session.screenshot(session.artifacts / "reopened.png")

    # Revert to Saved after an enhancement: nothing shows the discarded
    # enhancement any more, and the grid shows the saved photo.
    reopened = session.catalogs()[0]
    session.gdbus_call(reopened, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "PhotoSelection", "<[0]>")
    d.wait_until(lambda: shows_large(session, window, palette[0]),
                 "the first photo in the photograph panel")
    session.gdbus_call(reopened, CATALOG_INTERFACE + ".Enhance",
                       "{'Brightness': <60.0>, 'Contrast': <40.0>}")
    d.wait_until(lambda: not shows_large(session, window, palette[0]),
                 "the enhanced photo in the photograph panel")
    enhanced = dominant_colour(window_histogram(session, window))
    widgets.choose_menu(lumisk.pid, widgets.window(lumisk.pid, saved.name),
                        ["File", "Revert to Saved"])
    confirm = widgets.find_all(lumisk.pid, name="Revert", role="push button")
    if confirm:
        widgets.click(confirm[0])
    d.wait_until(lambda: count_near(window_histogram(session, window), enhanced) <
                 THUMBNAIL_PIXELS // 4,
                 "the enhanced photo %s gone after Revert to Saved" % (enhanced,))
    see_every_thumbnail(session, window, palette[:1],
                        "the saved first photo in the grid after Revert to Saved")
    # A reverted catalog has nothing selected: chosen again, the first photo shows
    # its saved pixels in the photograph panel, not a picture kept from before.
    reverted = session.catalogs()[0]
    session.gdbus_call(reverted, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "PhotoSelection", "<[0]>")
    d.wait_until(lambda: shows_large(session, window, palette[0]),
                 "the saved first photo in the photograph panel after Revert to Saved")
    session.quit(window, lumisk)


if __name__ == "__main__":
    sys.exit(d.scenario("reopen", body))
