"""Windows under a window manager, as a new user meets them.

On a fresh account lumisk shows its Scripts menu without the user leaving the
program first; the Template Manager and the editor's palettes stand wholly on
the screen where their frames belong, also when the window manager was held
up as lumisk placed them, and new template windows cascade with their title
bars apart. Alt+F and F10 open menus and a letter chooses an item.
Caption mode lasts while the user visits another program, whose coming back
by a click on the catalog window leaves that window in front. A saved catalog
reopens, twice, at the size and place it was saved with. The Template
Manager, left by the user over the catalog window, reopens with the catalog
where the user left it, behind the catalog window the user opened.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG = "— Photo Catalog"
EDITOR = "– Template$"
CASCADE = (22, 23)


def screen_size(session):
    out = session.run(["xwininfo", "-root"])
    return (int(re.search(r"Width:\s*(\d+)", out).group(1)),
            int(re.search(r"Height:\s*(\d+)", out).group(1)))


def on_screen(session, window, size):
    x, y, width, height = window.frame()
    return x >= 0 and y >= 0 and x + width <= size[0] and y + height <= size[1]


def stacking(session):
    """The managed windows' ids, bottom to top."""
    out = session.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
    return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", out)]


def above(session, upper, lower):
    order = stacking(session)
    return upper.id in order and lower.id in order and order.index(upper.id) > order.index(
        lower.id)


def menu_item_shown(widgets, lumisk, name):
    return widgets.find_all(lumisk.pid, name=name, role="menu item")


def check_palettes(session, size):
    """The Template Manager and the editor's palettes where their frames belong."""
    width, height = size
    places = {
        # Bottom right, 2 from the right edge and 10 above the bottom.
        "^Template Manager$": lambda f: (f[0] + f[2], f[1] + f[3]) == (width - 2, height - 10),
        # At the left edge, its title bar at the top of the screen.
        "^Tools$": lambda f: (f[0], f[1]) == (1, 0),
        # 116 from the left, 10 above the bottom.
        "^Geometry$": lambda f: (f[0], f[1] + f[3]) == (116, height - 10),
        # Top right, 2 in from the right and top edges.
        "^Inspector$": lambda f: (f[0] + f[2], f[1]) == (width - 2, 2),
    }
    for title, placed in places.items():
        window = session.wait_window(title)
        d.wait_until(lambda: placed(window.frame()),
                     lambda: "the frame of %s in its place: it is %s on a %dx%d screen" % (
                         title, window.frame(), width, height))
        session.expect(on_screen(session, window, size), "the frame of %s %s is not wholly on "
                                                         "the screen" % (title, window.frame()))


def intersect(a, b):
    """Whether two (x, y, width, height) rectangles overlap."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def check_cascade(session, widgets, lumisk, catalog, size):
    catalog.key("ctrl+shift+n")
    first = session.wait_window("Untitled.*" + EDITOR)
    # The tool palette, at the screen's left edge, leaves the menus of the
    # first template window alone.
    tools = session.wait_window("^Tools$")
    bar = widgets.wait(lumisk.pid, role="menu bar",
                       within=widgets.window(lumisk.pid, first.title)).extents()
    session.expect(not intersect(tools.frame(), bar),
                   "the tool palette %s covers the template window's menu bar %s" % (
                       tools.frame(), bar))
    # Where a user has put it, near the top, with room below for the next one.
    placed = first.frame()
    first.move(60, 40)
    d.wait_until(lambda: first.frame() != placed, "the first template window moved")
    x, y = first.frame()[:2]
    check_palettes(session, size)
    before = {w.id for w, _ in session.windows()}
    first.key("ctrl+shift+n")
    second = d.wait_until(lambda: next((w for w, t in session.windows()
                                        if w.id not in before and re.search(EDITOR, t)), None),
                          "a second template window")
    d.wait_until(lambda: second.frame()[:2] == (x + CASCADE[0], y + CASCADE[1]),
                 lambda: "the second template window's title bar 22 right and 23 below the "
                         "first's: the frames are %s and %s" % (first.frame(), second.frame()))
    session.expect(on_screen(session, second, size), "the second template window %s is not "
                                                     "wholly on the screen" % (second.frame(),))
    for editor in (second, first):
        title = editor.title
        editor.key("ctrl+w")
        session.wait_no_window(re.escape(title))


def check_menu_keys(session, widgets, lumisk, catalog):
    catalog.key("alt+f")
    d.wait_until(lambda: menu_item_shown(widgets, lumisk, "Open…"), "the File menu at Alt+F")
    session.key("o")
    session.wait_window("^Open")
    session.key("Escape")
    session.wait_no_window("^Open")
    catalog.key("F10")
    d.wait_until(lambda: menu_item_shown(widgets, lumisk, "About Lumisk"),
                 "the first menu at F10")
    session.key("Escape")
    d.wait_until(lambda: not menu_item_shown(widgets, lumisk, "About Lumisk"),
                 "the menu closed")


def check_another_program(session, widgets, lumisk, catalog):
    """Caption mode and the Template Manager while the user visits another program."""
    photo = d.make_photo(session.home / "portrait.jpg", 900, 600, "#4080c0")
    catalog_object = session.hand_over_photos([photo])
    session.gdbus_call(catalog_object, "org.freedesktop.DBus.Properties.Set",
                       "com.varnsoft.Lumisk.Catalog", "PhotoSelection", "<[0]>")
    catalog.activate()
    window = widgets.window(lumisk.pid, "Photo Catalog")
    widgets.choose_menu(lumisk.pid, window, ["Photos", "Captions"])
    session.wait_window("^Caption$")
    manager = session.wait_window("^Template Manager$")

    x, y, width, height = catalog.frame()
    session.start("xmessage", ["xmessage", "-geometry", "+%d+%d" % (x + 40, y + height // 2),
                               "Another program"])
    other = session.wait_window("^xmessage$")
    other.activate()
    session.wait_no_window("^Caption$")
    session.wait_no_window("^Template Manager$")

    # Back by a click on the catalog window's title bar.
    session.click(x + width // 2, y + 8)
    with d.waiting_for("caption mode, kept while another program was in front"):
        session.wait_window("^Caption$")
    session.wait_window("^Template Manager$")
    d.wait_until(lambda: above(session, catalog, manager) and above(session, catalog, other),
                 lambda: "the clicked catalog window in front: stacking %s (catalog %s, "
                         "Template Manager %s)" % (stacking(session), catalog.id, manager.id))
    session.screenshot(session.artifacts / "back.png")
    # Still in caption mode: Captions ends it.
    widgets.choose_menu(lumisk.pid, window, ["Photos", "Captions"])
    session.wait_no_window("^Caption$")


def saved_frame_reopens(session, widgets, saved, shape, round_):
    """lumisk started on the saved catalog; its window's frame once the drawer is out."""
    lumisk = session.launch(saved, env=ENVIRONMENT)
    window = session.wait_window("^%s %s" % (re.escape(saved.name), CATALOG))
    # The drawer opens a moment after the window, with its close button.
    widgets.wait(lumisk.pid, name="Close", role="push button",
                 within=widgets.window(lumisk.pid, saved.name), what="the catalog drawer")
    d.wait_until(lambda: window.frame() == shape,
                 lambda: "the catalog window reopened the %s time at %s: it is %s" % (
                     round_, shape, window.frame()))
    return lumisk, window


def template_manager_kept(session, lumisk, catalog, left):
    """The Template Manager of a lumisk started on a catalog where the user left it, the
    catalog window over it."""
    manager = session.wait_window("^Template Manager$")
    d.wait_until(lambda: manager.frame() == left,
                 lambda: "the Template Manager at %s: it is at %s" % (left, manager.frame()))
    d.wait_until(lambda: above(session, catalog, manager),
                 lambda: "the catalog window in front of the Template Manager: stacking %s "
                         "(catalog %s, Template Manager %s)" % (stacking(session), catalog.id,
                                                                manager.id))


def body(session, args):
    widgets = Widgets(session)
    size = screen_size(session)
    # As on a busy machine, the window manager frames nothing until lumisk has placed its
    # palettes and shown the Template Manager.
    with session.window_manager_held():
        lumisk = session.launch(env=ENVIRONMENT)
        d.wait_until(lambda: session.x_window_named("^Template Manager$"),
                     "the Template Manager shown while the window manager is held up")
    catalog = session.wait_window(CATALOG)
    session.wait_window("^Template Manager$")

    # A fresh account's Scripts menu, while lumisk stays the active program.
    bar = widgets.wait(lumisk.pid, role="menu bar",
                       within=widgets.window(lumisk.pid, "Photo Catalog"))
    widgets.wait(lumisk.pid, name="Scripts", role="menu item", within=bar,
                 what="the Scripts menu of a fresh account")

    check_cascade(session, widgets, lumisk, catalog, size)
    check_menu_keys(session, widgets, lumisk, catalog)
    check_another_program(session, widgets, lumisk, catalog)

    # Saved, the catalog reopens at its size and place, time after time.
    saved = session.home / "Portraits.lumisk"
    session.save_as(catalog, saved)
    catalog = session.wait_window("^%s %s" % (re.escape(saved.name), CATALOG))
    shape = catalog.frame()
    # The Template Manager left over the catalog window.
    manager = session.wait_window("^Template Manager$")
    placed = manager.frame()
    manager.move(shape[0] + 150, shape[1] + 120)
    left = d.wait_until(lambda: manager.frame() != placed and manager.frame(),
                        "the Template Manager moved")
    session.quit(catalog, lumisk)
    for round_, photo_colour in (("first", "#c04080"), ("second", "#80c040")):
        lumisk, window = saved_frame_reopens(session, widgets, saved, shape, round_)
        if round_ == "first":
            template_manager_kept(session, lumisk, window, left)
        # A change, saved: the file is written again with the window as it is.
        written = saved.stat().st_mtime_ns
        photo = d.make_photo(session.home / ("more-%s.jpg" % round_), 640, 480, photo_colour)
        session.expect(session.hand_over(photo) == 0, "the photo was not handed over")
        session.wait_window(r"\*")
        window.key("ctrl+s")
        d.wait_until(lambda: saved.stat().st_mtime_ns != written, "the catalog saved again")
        session.quit(window, lumisk)
    lumisk, window = saved_frame_reopens(session, widgets, saved, shape, "third")
    session.quit(window, lumisk)


if __name__ == "__main__":
    sys.exit(d.scenario("windows", body))
