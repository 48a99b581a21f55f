"""Small screens: every window lumisk opens fits the screen, frame and all.

On a laptop's 1366 x 768 screen, on 1280 x 720, and at twice the scale (a
2400 x 1500 screen with QT_SCALE_FACTOR=2), each with panels at its top and
bottom edges, every window, palette and sheet the user opens lies wholly
within the screen's available area (_NET_WORKAREA, the screen less the
panels), with the frame the window manager puts around it: the first
catalog window and its drawer, a second, cascaded, window, the Template
Manager, the palettes of photos, the photograph panel's modes, the layout's
sheets, the template window with its palettes, the preferences and the About
panel. On a first launch the Template Manager, which the user must choose
from, is in front and wholly visible.

The screen is the scenario's LUMISK_SCREEN (width x height) and the scale
LUMISK_SCALE.
"""
import os
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

SCREEN = os.environ.get("LUMISK_SCREEN", "1366x768")
SCALE = os.environ.get("LUMISK_SCALE", "1")
CATALOG = "— Photo Catalog"
MANAGER = "^Template Manager$"
# Where a new catalog window's frame lies from the front one's, in the program's units.
CASCADE_OFFSET = (22, 23)


class ScaledWidgets(Widgets):
    """The widgets of a program drawn at the scale: the accessibility bus tells places in
    the program's own units."""

    def click(self, widget):
        x, y = widget.centre()
        self.desktop.click(int(x * float(SCALE)), int(y * float(SCALE)))


# Room kept at the screen's edges, as a desktop's panels keep it: a window fitted to the
# whole screen runs under them.
PANELS = {"top": 32, "bottom": 24}


def within(frame, area):
    x, y, width, height = frame
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + width <= ax + aw and y + height <= ay + ah


class Windows:
    """lumisk's managed windows, bottom to top; which process shows a window is asked
    once."""

    def __init__(self, session, lumisk):
        self.session, self.lumisk, self._pids = session, lumisk, {}

    def __call__(self):
        shown = self.session.windows_stacked()
        for window in shown:
            if window.id not in self._pids:
                self._pids[window.id] = window.pid()
        return [w for w in shown if self._pids[w.id] == self.lumisk.pid]

    def ids(self):
        return {w.id for w in self()}


def frame_of(window):
    """The window's frame; None once it is gone (a palette closing meanwhile)."""
    try:
        return window.frame()
    except d.Failure:
        return None


def title_of(window):
    return window.desktop.xdotool("getwindowname", window.id, check=False).strip()


def misfits(windows, area):
    return ["%r at %s" % (title_of(window), frame) for window, frame in
            ((w, frame_of(w)) for w in windows()) if frame and not within(frame, area)]


def check_all_fit(session, windows, area, when):
    """Every window of lumisk's within the area, once the program has placed them."""
    d.wait_until(lambda: not misfits(windows, area),
                 lambda: "%s: every window within the available area %s; outside it: %s" % (
                     when, area, "; ".join(misfits(windows, area))))


def covering(windows, target):
    """The titles of lumisk's windows stacked above the target that cover part of it."""
    order = windows()
    ids = [w.id for w in order]
    if target.id not in ids:
        return ["(the window is not shown)"]
    frame = frame_of(target)
    if not frame:
        return ["(the window is gone)"]
    above = ((w, frame_of(w)) for w in order[ids.index(target.id) + 1:])
    return [title_of(w) for w, f in above if f and d.overlap(f, frame)]


def body(session, args):
    widgets = ScaledWidgets(session)
    area = session.work_area()
    width, height = (int(n) for n in SCREEN.split("x"))
    session.expect(area == (0, PANELS["top"], width, height - PANELS["top"] - PANELS["bottom"]),
                   "the work area %s is not the screen less its panels" % (area,))
    env = dict(ENVIRONMENT, QT_SCALE_FACTOR=SCALE)
    lumisk = session.launch(env=env)
    windows = Windows(session, lumisk)
    catalog = session.wait_window(CATALOG)
    manager = session.wait_window(MANAGER)

    # The Template Manager in front, nothing of lumisk's over it, all of it on the screen.
    d.wait_until(lambda: not covering(windows, manager),
                 lambda: "the Template Manager in front: covered by %s" % covering(windows,
                                                                                  manager))
    check_all_fit(session, windows, area, "a first launch")

    photos = [d.make_photo(session.home / ("photo-%d.jpg" % n), 1600, 1200, colour)
              for n, colour in enumerate(("#c04040", "#40c040", "#4040c0"))]
    catalog_object = session.hand_over_photos(photos)
    session.gdbus_call(catalog_object, "org.freedesktop.DBus.Properties.Set",
                       "com.varnsoft.Lumisk.Catalog", "PhotoSelection", "<[0]>")
    frame = widgets.window(lumisk.pid, "Photo Catalog")

    def opens(what, action, close=None):
        """action opens a window of lumisk's; every window fits once it is there; close
        (keys typed into it) closes it again."""
        before = windows.ids()
        action()
        opened = d.wait_until(lambda: [w for w in windows() if w.id not in before],
                              "a window for %s" % what)[0]
        check_all_fit(session, windows, area, what)
        if close:
            opened.key(close)
            d.wait_until(lambda: opened.id not in windows.ids(),
                         "the window of %s closed" % what)
        return opened

    def menu(*path):
        def choose():
            catalog.activate()
            widgets.choose_menu(lumisk.pid, frame, list(path))
        return " > ".join(path), choose

    # The photos' palettes, and the photograph panel's modes with theirs.
    opens(*menu("Photos", "Enhance…"))
    opens(*menu("Photos", "Info"))
    catalog.key("ctrl+1")
    for mode in ("Crop", "Red-Eye", "Captions"):
        opens(*menu("Photos", mode))
        # Off again: the next mode's palette takes the place.
        menu("Photos", mode)[1]()

    # The layout's sheets, a folder dialog, the preferences and the About panel.
    catalog.key("ctrl+2")
    opens(*menu("Layout", "Choose Template…"), close="Escape")
    opens(*menu("Layout", "Layout Options…"), close="Escape")
    opens(*menu("Photos", "Export…"), close="Escape")
    opens("the preferences", lambda: catalog.key("ctrl+comma"), close="ctrl+w")
    opens(*menu("Lumisk", "About Lumisk"), close="Escape")

    # A second catalog window, cascaded from the first, and a template window with its
    # palettes.
    second = opens("a second catalog window", lambda: catalog.key("ctrl+n"))
    # Made smaller rather than moved up: a cascade that lost its offset hides the first
    # window's title bar. The window manager may show the window elsewhere for a moment
    # before the program's place reaches it, so the frames seen meanwhile are told.
    offset = tuple(round(n * float(SCALE)) for n in CASCADE_OFFSET)
    seen = []

    def cascaded():
        first, frame = frame_of(catalog), frame_of(second)
        if not seen or seen[-1] != (first, frame):
            seen.append((first, frame))
        # At a scale, the frame's edges round to whole pixels of the screen.
        return first and frame and all(
            abs(frame[i] - first[i] - offset[i]) <= float(SCALE) - 1 for i in (0, 1))
    d.wait_until(cascaded, lambda: "the second catalog window cascaded by %s from the first; "
                 "(first, second) frames seen: %s" % (offset, seen))
    opens("a template window", lambda: catalog.key("ctrl+shift+n"))
    for palette in ("^Tools$", "^Inspector$", "^Geometry$"):
        session.wait_window(palette)
    check_all_fit(session, windows, area, "the template window's palettes")
    session.screenshot(session.artifacts / "last.png")


if __name__ == "__main__":
    sys.exit(d.scenario("small_screens_%s_%s" % (SCREEN, SCALE), body,
                        screen="%sx24" % SCREEN, panels=PANELS))
