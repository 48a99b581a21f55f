"""The palettes' places: each opens at its own place on the screen, and goes back there
when the user resets the palette positions.

On a fresh account, on a desktop whose panels keep part of the screen, lumisk opens the
Template Manager, the photos' Enhance and Photo Info palettes, and the template window's
Tools, Inspector, Geometry and Gradient palettes (the Gradient panel was open at the
last quit). Each palette's frame stands at its place in the screen's work area
(_NET_WORKAREA), whatever window stands there, and wholly within that area:

- the Template Manager 2 from the right edge and 10 above the bottom;
- Enhance and the Inspector 2 in from the right and top edges;
- Photo Info 2 from the right edge, its top 377 below the top;
- Geometry 116 from the screen's left edge, 10 above the bottom;
- Tools 1 from the screen's left edge, its top at the top;
- Gradient centred.

The first template window opens beside Tools, its menus clear of the palette.

Moved elsewhere, every palette goes back to its place with Window > Reset Palette
Positions, the template window's palettes also while hidden as the catalog window is in
front. Photo Info, made short enough by the user to stand wholly 377 below the top, goes
there and not to the bottom of the work area, which holds a taller one wherever its place.

The screen is the scenario's LUMISK_SCREEN (width x height), the panels its
LUMISK_PANELS ("top=32,bottom=24": the room kept at each edge).
"""
import os
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

SCREEN = os.environ.get("LUMISK_SCREEN", "1366x768")
PANELS = {edge: int(room) for edge, room in
          (part.split("=") for part in os.environ.get("LUMISK_PANELS", "").split(",") if part)}
CATALOG = "— Photo Catalog"
EDITOR = "– Template$"


def place(kind, area, size):
    """The top-left corner of a frame of that size at the palette's place in the work
    area, kept within it; x is from the left edge of the screen (at 0)."""
    ax, ay, aw, ah = area
    width, height = size
    right = ax + aw - width - 2
    bottom10 = ay + ah - height - 10
    x, y = {
        "top right": (right, ay + 2),
        "right, 377 below the top": (right, ay + 377),
        "bottom right": (right, bottom10),
        "116 from the left, bottom": (116, bottom10),
        "1 from the left, top": (1, ay),
        "centred": (ax + (aw - width) // 2, ay + (ah - height) // 2),
    }[kind]
    return (max(ax, min(x, ax + aw - width)), max(ay, min(y, ay + ah - height)))


PALETTES = {
    "^Template Manager$": "bottom right",
    "^Enhance$": "top right",
    "^Photo Info$": "right, 377 below the top",
    "^Tools$": "1 from the left, top",
    "^Inspector$": "top right",
    "^Geometry$": "116 from the left, bottom",
    "^Gradient$": "centred",
}


def within(frame, area):
    x, y, width, height = frame
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + width <= ax + aw and y + height <= ay + ah


def check_places(session, area, titles, when):
    """Each palette of titles at its place and within the work area."""
    for title in titles:
        window = session.wait_window(title)
        kind = PALETTES[title]

        def placed():
            frame = window.frame()
            return frame[:2] == place(kind, area, frame[2:]) and within(frame, area)
        d.wait_until(placed, lambda: "%s: %s %s, its frame %s, at %s in the work area %s" % (
            when, title, kind, window.frame(), place(kind, area, window.frame()[2:]), area))


def move_away(session, area, titles):
    """The palettes moved by the user to a place of no palette's."""
    for title in titles:
        window = session.wait_window(title)
        before = window.frame()
        window.move(area[0] + 180, area[1] + 90)
        d.wait_until(lambda: window.frame() != before, "%s moved" % title)


def make_room_below(session, area, title, top):
    """The palette made shorter by the user, down to the room below `top` in the work area,
    so that at its place that far below the top it stands wholly in the area: a taller
    one is kept at the area's bottom, and a place a little higher or lower would look
    the same."""
    window = session.wait_window(title)
    room = area[3] - top
    x, y, _, height = window.frame()
    if height <= room:
        return
    _, _, width, inner = window.geometry()
    window.move(x, y, width, inner - (height - room))
    d.wait_until(lambda: window.frame()[3] <= room,
                 lambda: "%s at most %d high: its frame %s, in the work area %s" % (
                     title, room, window.frame(), area))


def write_settings(session):
    """The Gradient panel open at the last quit; nothing else set, as on a fresh account."""
    session.settings_path().parent.mkdir(parents=True, exist_ok=True)
    session.settings_path().write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
        "\t<key>_show_gradient</key>\n\t<string>YES</string>\n"
        "</dict>\n</plist>\n")


def body(session, args):
    widgets = Widgets(session)
    area = session.work_area()
    width, height = (int(n) for n in SCREEN.split("x"))
    wanted_area = (PANELS.get("left", 0), PANELS.get("top", 0),
                   width - PANELS.get("left", 0) - PANELS.get("right", 0),
                   height - PANELS.get("top", 0) - PANELS.get("bottom", 0))
    d.check(area == wanted_area, "the work area %s is not the screen less its panels %s" % (
        area, wanted_area))
    write_settings(session)
    lumisk = session.launch(env=ENVIRONMENT)
    catalog = session.wait_window(CATALOG)
    check_places(session, area, ["^Template Manager$"], "at the first launch")

    photo = d.make_photo(session.home / "photo.jpg", 1600, 1200, "#c08040")
    catalog_object = session.hand_over_photos([photo])
    session.gdbus_call(catalog_object, "org.freedesktop.DBus.Properties.Set",
                       "com.varnsoft.Lumisk.Catalog", "PhotoSelection", "<[0]>")
    catalog_frame = widgets.window(lumisk.pid, "Photo Catalog")
    for item in ("Enhance…", "Info"):
        catalog.activate()
        widgets.choose_menu(lumisk.pid, catalog_frame, ["Photos", item])
    photo_palettes = ["^Enhance$", "^Photo Info$"]
    check_places(session, area, photo_palettes, "first shown")
    move_away(session, area, photo_palettes)
    make_room_below(session, area, "^Photo Info$", 377)

    catalog.key("ctrl+shift+n")
    editor = session.wait_window(EDITOR)
    editor_palettes = ["^Tools$", "^Inspector$", "^Geometry$", "^Gradient$"]
    check_places(session, area, editor_palettes, "first shown")
    # The first template window opens beside Tools, its menus clear of the palette.
    tools = session.wait_window("^Tools$").frame()
    d.wait_until(lambda: editor.frame()[0] >= tools[0] + tools[2],
                 lambda: "the template window right of Tools: the template window at %s, Tools "
                         "at %s" % (editor.frame(), tools))
    session.screenshot(session.artifacts / "first-shown.png")

    move_away(session, area, ["^Template Manager$"] + editor_palettes)
    catalog.activate()
    widgets.choose_menu(lumisk.pid, catalog_frame, ["Window", "Reset Palette Positions"])
    check_places(session, area, ["^Template Manager$"] + photo_palettes,
                 "after Reset Palette Positions")

    # The template window's palettes, hidden meanwhile, come back with it at theirs.
    editor.activate()
    check_places(session, area, editor_palettes, "reset while hidden")
    session.screenshot(session.artifacts / "reset.png")


if __name__ == "__main__":
    sys.exit(d.scenario("palette_places_%s" % SCREEN, body, screen="%sx24" % SCREEN,
                        panels=PANELS))
