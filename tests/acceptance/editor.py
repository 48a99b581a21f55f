"""The template editor: a new template with a gradient rectangle and a photo cell.

File > New Template; a filled rectangle drawn with the mouse gets a gradient
fill in the Inspector; a photo cell is drawn beside it; the template is saved,
lumisk quit and started again, and the template opened: both objects are in
the file (read by an independent reader) and drawn as they were.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from template_file import Template  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

EDITOR = "– Template$"
FRAME = (0, 0)
# Where the objects are drawn, from the canvas's top left corner, in pixels.
RECTANGLE = (120, 110, 360, 260)
PHOTO_CELL = (120, 330, 360, 540)
# The part of the canvas that holds both.
DRAWN = (120, 110, 360, 540)


def canvas_of(widgets, lumisk, window_title):
    """The editor's drawing area: the largest unnamed pane of the window."""
    frame = widgets.window(lumisk.pid, window_title)
    panes = widgets.find_all(lumisk.pid, role="filler", within=frame)
    return max(panes, key=lambda p: p.extents()[2] * p.extents()[3] if not p.name else 0)


def sample(picture, origin, rect, step=20):
    """Pixels on a grid inside rect (relative to origin), away from its edges."""
    x0, y0, x1, y1 = rect
    return {(x, y): picture.pixel(origin[0] + x, origin[1] + y)
            for x in range(x0 + 12, x1 - 11, step) for y in range(y0 + 12, y1 - 11, step)}


def on_screen(origin, rect):
    """(x, y, width, height) on the screen of rect (relative to origin)."""
    x0, y0, x1, y1 = rect
    return origin[0] + x0, origin[1] + y0, x1 - x0, y1 - y0


def describe(session, editor, origin, label):
    """What the canvas shows in the rectangle and the photo cell, nothing covering them:
    (gradient spread, cell pixels, rectangle pixels)."""
    picture = session.wait_shown(editor, on_screen(origin, DRAWN), "the drawn objects",
                                 session.artifacts / (label + ".png"))
    rectangle = sample(picture, origin, RECTANGLE)
    levels = [sum(p) / 3 for p in rectangle.values()]
    cell = sample(picture, origin, PHOTO_CELL)
    return max(levels) - min(levels), cell, rectangle


def check_drawn(session, spread, cell, when):
    session.expect(spread >= 40, "%s the rectangle shows no gradient (its levels differ by only "
                                 "%.0f)" % (when, spread))
    blank = [p for p in cell.values() if min(p) > 245]
    session.expect(len(blank) < len(cell) // 4, "%s the photo cell is not drawn (%d of %d places "
                                                "white)" % (when, len(blank), len(cell)))


def draw(session, editor, canvas_origin, rect):
    session.wait_uncovered(editor, on_screen(canvas_origin, rect), "the canvas")
    x0, y0, x1, y1 = rect
    session.drag((canvas_origin[0] + x0, canvas_origin[1] + y0),
                 (canvas_origin[0] + x1, canvas_origin[1] + y1))


def body(session, args):
    widgets = Widgets(session)
    saved = session.home / "Acceptance.vyxTemplate"

    lumisk = session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog").key("ctrl+shift+n")
    editor = session.wait_window(EDITOR)
    editor.move(*FRAME)
    editor.activate()
    title = editor.title
    frame = widgets.window(lumisk.pid, title)
    origin = canvas_of(widgets, lumisk, title).extents()[:2]

    widgets.choose_menu(lumisk.pid, frame, ["Tools", "Filled Rectangle"])
    draw(session, editor, origin, RECTANGLE)
    inspector = widgets.window(lumisk.pid, "Inspector")
    widgets.click(widgets.wait(lumisk.pid, name="Object", role="page tab", within=inspector))
    widgets.click(widgets.wait(lumisk.pid, name="Gradient", within=inspector,
                               what="the Inspector's Gradient fill"))
    widgets.choose_menu(lumisk.pid, frame, ["Tools", "Photo"])
    draw(session, editor, origin, PHOTO_CELL)
    # Zooming in and out again leaves the window as it was, toolbar and all.
    toolbar = widgets.wait(lumisk.pid, role="tool bar", within=frame).extents()
    widgets.choose_menu(lumisk.pid, frame, ["View", "Zoom In"])
    widgets.choose_menu(lumisk.pid, frame, ["View", "Zoom Out"])
    zoomed = widgets.wait(lumisk.pid, role="tool bar", within=frame).extents()
    session.expect(abs(zoomed[3] - toolbar[3]) <= 2,
                   "after Zoom In and Zoom Out the editor's toolbar is %d px high, not %d" % (
                       zoomed[3], toolbar[3]))
    editor.key("ctrl+shift+a")  # Deselect All: no handles over what is checked
    d.wait_until(lambda: describe(session, editor, origin, "drawn")[0] >= 40,
                 "the gradient in the drawn rectangle")
    spread, cell, before = describe(session, editor, origin, "drawn")
    check_drawn(session, spread, cell, "as drawn,")

    editor.key("ctrl+s")
    session.wait_window("^Save")
    session.key("ctrl+a")
    session.type(str(saved))
    session.key("Return")
    d.wait_until(saved.exists, "the saved template file")
    session.wait_window(re.escape(saved.stem) + ".*" + EDITOR)

    template = Template(saved)
    rectangles = template.of_kind("TMRectangleObject")
    session.expect(len(rectangles) == 1 and rectangles[0].get("gfill_en") is True and
                   rectangles[0].get("gfill_grad"),
                   "the file holds no rectangle with a gradient fill: %s" % [
                       {k: v for k, v in r.items() if "fill" in k} for r in rectangles])
    session.expect(len(template.of_kind("TMPhotoObject")) == 1, "the file holds %d photo cells" %
                   len(template.of_kind("TMPhotoObject")))
    session.quit(editor, lumisk)

    lumisk = session.launch(env=ENVIRONMENT)
    catalog = session.wait_window("— Photo Catalog")
    catalog.key("ctrl+o")
    session.wait_window("^Open")
    session.key("ctrl+a")
    session.type(str(saved))
    session.key("Return")
    editor = session.wait_window(re.escape(saved.stem) + ".*" + EDITOR)
    editor.move(*FRAME)
    editor.activate()
    origin = canvas_of(widgets, lumisk, editor.title).extents()[:2]
    d.wait_until(lambda: describe(session, editor, origin, "reopened")[0] >= 40,
                 "the gradient rectangle in the reopened template")
    spread, cell, after = describe(session, editor, origin, "reopened")
    check_drawn(session, spread, cell, "reopened,")
    moved = [place for place in before if not d.near(before[place], after[place], 24)]
    session.expect(len(moved) <= len(before) // 10,
                   "the reopened rectangle is drawn otherwise at %d of %d places, e.g. %s" % (
                       len(moved), len(before), [(p, before[p], after[p]) for p in moved[:3]]))
    session.quit(editor, lumisk)


if __name__ == "__main__":
    sys.exit(d.scenario("editor", body))
