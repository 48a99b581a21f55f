"""The keyboard alone, as a user who never reaches for the mouse.

The Template Manager, shown at a first launch, goes at Ctrl+W and leaves the
catalog window open. In the catalog's grid Home and Shift+End select every
photo, as the status line tells. Layout > Choose Template…, opened by its
letters, and End, Left and Return in the chooser make another template the
master. Quitting asks whether to save the changes; Alt+D, the letter of Don't
Save, answers, and the program ends.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG = "— Photo Catalog"
MANAGER = "^Template Manager$"
ALL_SELECTED = "3 photos selected in "


def layout_template(widgets, lumisk, frame):
    """The template the status line names for the three selected photos; None until it does."""
    found = widgets.find_all(lumisk.pid, name=lambda n: n.startswith(ALL_SELECTED), within=frame)
    return found[0].name[len(ALL_SELECTED):].strip("\"'\u201c\u201d") if found else None


def new_window(session, before, what):
    return d.wait_until(lambda: next((w for w, _ in session.windows() if w.id not in before),
                                     None), 20, what)


def body(session, args):
    widgets = Widgets(session)
    lumisk = session.launch(env=ENVIRONMENT)
    catalog = session.wait_window(CATALOG, 30)
    session.wait_window(MANAGER, 30).key("ctrl+w")
    session.wait_no_window(MANAGER, 20)
    session.expect(session.find_window(CATALOG) is not None,
                   "Ctrl+W in the Template Manager closed the catalog window too")

    photos = [d.make_photo(session.home / ("photo-%d.jpg" % n), 640, 480, colour)
              for n, colour in enumerate(("#c04040", "#40c040", "#4040c0"))]
    session.hand_over_photos(photos)
    frame = widgets.window(lumisk.pid, "Photo Catalog")
    catalog.key("ctrl+2", "Home", "shift+End")
    before = d.wait_until(lambda: layout_template(widgets, lumisk, frame), 20,
                          "the status line naming the three photos selected by Home, Shift+End")

    shown = {w.id for w, _ in session.windows()}
    catalog.key("alt+l")
    d.wait_until(lambda: widgets.find_all(lumisk.pid, name="Choose Template…", role="menu item"),
                 10, "the Layout menu at Alt+L")
    session.key("c")
    chooser = new_window(session, shown, "the template chooser at its letter")
    chooser.key("End", "Left", "Return")
    d.wait_until(lambda: chooser.id not in session.window_ids(), 20, "the chooser ended by Return")
    try:
        d.wait_until(lambda: layout_template(widgets, lumisk, frame) not in (None, before), 20,
                     "another template than %r on the status line" % before)
    except d.Failure as same:
        session.expect(False, str(same))

    shown = {w.id for w, _ in session.windows()}
    catalog.key("ctrl+q")
    new_window(session, shown, "the question whether to save the changes").key("alt+d")
    lumisk.wait_exit(20, "Don't Save chosen by its letter")


if __name__ == "__main__":
    sys.exit(d.scenario("keyboard", body))
