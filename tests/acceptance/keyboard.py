"""The keyboard alone, as a user who never reaches for the mouse.

The Template Manager, shown at a first launch, goes at Ctrl+W and leaves the
catalog window open. In the catalog's grid Home and Shift+End select every
photo, as the status line tells. Layout > Choose Template…, opened by its
letters, and End, Left and Return in the chooser make another template the
master.

Once a menu closes the keys are the window's again: after View > Photograph,
chosen by its letters, and a click in the window, the letter "e" opens no menu
(Ctrl+Shift+C typed after it shows or hides the drawer). Window > Template
Manager gives the Template Manager the keys, and Ctrl+W closes it, not the
catalog. In a template window with four rectangles drawn, Arrange (Alt+A)
shows Group enabled also after Escape and Alt+A again, and Ctrl+A, Ctrl+G
group them; a photo cell's mask shape changed in the Inspector's pop-up comes
back at Ctrl+Z, typed while the pop-up keeps the focus.

Quitting asks whether to save the changes in a sheet, which keeps the keys even
when the window manager hands the focus to the catalog window under it, as it
does when another window closes just as a sheet shows; Alt+D, the letter of
Don't Save, answers, and the program ends.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from editor import canvas_of, draw  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG = "— Photo Catalog"
MANAGER = "^Template Manager$"
EDITOR = "– Template$"
ALL_SELECTED = "3 photos selected in "
# Where objects are drawn, from the canvas's top left corner, in pixels.
RECTANGLES = [(60 + 130 * column, 60 + 100 * row, 160 + 130 * column, 130 + 100 * row)
              for row in range(2) for column in range(2)]
PHOTO_CELL = (60, 280, 290, 420)


def layout_template(widgets, lumisk, frame):
    """The template the status line names for the three selected photos; None until it does."""
    found = widgets.find_all(lumisk.pid, name=lambda n: n.startswith(ALL_SELECTED), within=frame)
    return found[0].name[len(ALL_SELECTED):].strip("\"'\u201c\u201d") if found else None


def menu_item(widgets, lumisk, name, what):
    """The shown menu item, once its menu is open."""
    return widgets.wait(lumisk.pid, name=name, role="menu item", what=what)


def menus_closed(session, what):
    d.wait_until(lambda: not session.popups(), what)


def drawer_open(widgets, lumisk, frame):
    return bool(widgets.find_all(lumisk.pid, name="Close", role="push button", within=frame))


def letter_opens_no_menu(session, widgets, lumisk, catalog, frame):
    """View > Photograph chosen by its letters, a click in the window, then "e"."""
    catalog.key("alt+v")
    menu_item(widgets, lumisk, "Photograph", "the View menu at Alt+V")
    session.key("p")
    menus_closed(session, "the View menu closed by its item's letter")
    x, y, width, height = catalog.geometry()
    session.click_in(catalog, x + width // 3, y + height // 2)
    drawer = drawer_open(widgets, lumisk, frame)
    # Ctrl+Shift+C reaches the window only when no menu took the "e".
    session.key("e", "ctrl+shift+c")
    d.wait_until(lambda: drawer_open(widgets, lumisk, frame) != drawer,
                 lambda: "the drawer shown or hidden by Ctrl+Shift+C typed after the letter e "
                         "(menus open: %s)" % session.popups())
    session.expect(not session.popups(), "the letter e opened a menu")
    catalog.key("ctrl+shift+c")
    d.wait_until(lambda: drawer_open(widgets, lumisk, frame) == drawer,
                 "the drawer back as it was")


def manager_from_the_window_menu(session, widgets, lumisk, catalog):
    """Window > Template Manager: the keys go to it, and Ctrl+W closes it."""
    catalog.key("alt+w")
    menu_item(widgets, lumisk, "Template Manager", "the Window menu at Alt+W")
    session.key("t")
    manager = session.wait_window(MANAGER)
    d.wait_until(lambda: session.active_window_id() == manager.id,
                 lambda: "the Template Manager chosen from the Window menu taking the keys (the "
                         "active window: %r)" % session.xdotool("getactivewindow",
                                                                "getwindowname",
                                                                check=False).strip())
    session.key("ctrl+w")
    session.wait_no_window(MANAGER)
    session.expect(session.find_window(CATALOG) is not None,
                   "Ctrl+W in the Template Manager closed the catalog window too")


def arrange_keys(session, widgets, lumisk, editor):
    """Arrange opened, closed by Escape and opened again judges the selection, and Ctrl+A,
    Ctrl+G act on the page."""
    def group_enabled(when):
        item = menu_item(widgets, lumisk, "Group", "the Arrange menu at Alt+A " + when)
        session.expect(item.enabled(), "Group disabled with four objects selected " + when)
        session.key("Escape")
        menus_closed(session, "the Arrange menu closed by Escape")

    editor.key("ctrl+a", "alt+a")
    group_enabled("the first time")
    session.key("alt+a")
    group_enabled("after Escape")
    session.key("ctrl+a", "ctrl+g", "alt+a")
    ungroup = menu_item(widgets, lumisk, "Ungroup", "the Arrange menu after Ctrl+A, Ctrl+G")
    session.expect(ungroup.enabled(), "Ctrl+A, Ctrl+G after Escape made no group")
    session.key("Escape")
    menus_closed(session, "the Arrange menu closed by Escape")


def mask_undone(session, widgets, lumisk, editor, frame, origin):
    """A mask shape chosen from the Inspector's pop-up, then Ctrl+Z."""
    widgets.choose_menu(lumisk.pid, frame, ["Tools", "Photo"])
    draw(session, editor, origin, PHOTO_CELL)
    inspector = widgets.window(lumisk.pid, "Inspector")
    widgets.click(widgets.wait(lumisk.pid, name="Mask", role="check box", within=inspector))

    def shape():
        found = widgets.find_all(lumisk.pid, role="combo box", within=inspector)
        return found[0] if found and found[0].enabled() else None
    first = d.wait_until(shape, "the mask's shape pop-up enabled").name
    widgets.click(shape())
    d.wait_until(session.popups, "the shape pop-up open")
    session.key("Down", "Return")
    d.wait_until(lambda: shape().name != first, "another mask shape than %r" % first)
    # Typed where the keys are: the Inspector, its pop-up focused.
    session.key("ctrl+z")
    d.wait_until(lambda: shape().name == first,
                 lambda: "the shape %r back at Ctrl+Z: it shows %r" % (first, shape().name))


def template_window(session, widgets, lumisk, catalog):
    catalog.key("ctrl+shift+n")
    editor = session.wait_window(EDITOR)
    editor.activate()
    frame = widgets.window(lumisk.pid, editor.title)
    origin = canvas_of(widgets, lumisk, editor.title).extents()[:2]
    for rectangle in RECTANGLES:
        widgets.choose_menu(lumisk.pid, frame, ["Tools", "Rectangle"])
        draw(session, editor, origin, rectangle)
    arrange_keys(session, widgets, lumisk, editor)
    mask_undone(session, widgets, lumisk, editor, frame, origin)
    shown = {w.id for w, _ in session.windows()}
    editor.key("ctrl+w")
    session.wait_opened(shown, "the question whether to save the template").key("alt+d")
    session.wait_no_window(EDITOR)


def body(session, args):
    widgets = Widgets(session)
    lumisk = session.launch(env=ENVIRONMENT)
    catalog = session.wait_window(CATALOG)
    session.wait_window(MANAGER).key("ctrl+w")
    session.wait_no_window(MANAGER)
    session.expect(session.find_window(CATALOG) is not None,
                   "Ctrl+W in the Template Manager closed the catalog window too")

    photos = [d.make_photo(session.home / ("photo-%d.jpg" % n), 640, 480, colour)
              for n, colour in enumerate(("#c04040", "#40c040", "#4040c0"))]
    session.hand_over_photos(photos)
    frame = widgets.window(lumisk.pid, "Photo Catalog")
    catalog.key("ctrl+2", "Home", "shift+End")
    before = d.wait_until(lambda: layout_template(widgets, lumisk, frame),
                          "the status line naming the three photos selected by Home, Shift+End")

    shown = {w.id for w, _ in session.windows()}
    catalog.key("alt+l")
    d.wait_until(lambda: widgets.find_all(lumisk.pid, name="Choose Template…", role="menu item"),
                 "the Layout menu at Alt+L")
    session.key("c")
    chooser = session.wait_opened(shown, "the template chooser at its letter")
    chooser.key("End", "Left", "Return")
    d.wait_until(lambda: chooser.id not in session.window_ids(), "the chooser ended by Return")
    d.wait_until(lambda: layout_template(widgets, lumisk, frame) not in (None, before),
                 "another template than %r on the status line" % before)

    letter_opens_no_menu(session, widgets, lumisk, catalog, frame)
    manager_from_the_window_menu(session, widgets, lumisk, catalog)
    template_window(session, widgets, lumisk, catalog)

    shown = {w.id for w, _ in session.windows()}
    catalog.key("ctrl+q")
    question = session.wait_opened(shown, "the question whether to save the changes")
    d.wait_until(lambda: session.active_window_id() == question.id, "the question active")
    # The focus given to the window under the sheet, not asked for as activation is.
    session.xdotool("windowfocus", catalog.id)
    d.wait_until(lambda: session.active_window_id() == question.id,
                 "the sheet to take the keys back from the catalog window")
    session.key("alt+d")
    lumisk.wait_exit("Don't Save chosen by its letter")


if __name__ == "__main__":
    sys.exit(d.scenario("keyboard", body))
