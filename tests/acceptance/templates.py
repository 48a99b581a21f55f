"""The template manager: duplicating the default template and removing the copy.

In the Template Manager window the user duplicates the default template and
removes the copy again. The original file must still be there, unchanged, and
still be the default (its Make Default item stays greyed out).
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

DEFAULT = "Full Page (Letter)"
# Places in the template's context menu, counted with the Down key: Add Templates…,
# New Template…, Edit Template, Duplicate Template…, Remove Template…
DUPLICATE = 4
REMOVE = 5


def template_files(session):
    return {p.name: p.read_bytes() for p in session.library("Templates").rglob("*.vyxTemplate")}


def row(widgets, lumisk, manager, name, seconds=20):
    return widgets.wait(lumisk.pid, name=name, role="table cell", within=manager,
                        seconds=seconds, what="the row %r in the template manager" % name)


def context_menu(session, widgets, lumisk, manager, template, downs):
    """Chooses the downs-th item of the template's context menu, shown by a right-click on
    its row, with the arrow keys as a user does."""
    # A table's cells are made anew as the selection changes: the place is taken once.
    x, y = row(widgets, lumisk, manager, template).centre()
    session.click(x, y)
    session.click(x, y, button=3)
    session.key(*(["Down"] * downs), "Return")


def default_of_new_catalog(session, widgets, lumisk, photo):
    """The template a new catalog lays its photos out on, as its status line names it."""
    session.wait_window("— Photo Catalog").key("ctrl+n")
    window = session.wait_window("^Untitled 2 — Photo Catalog")
    session.hand_over(photo)
    window.key("ctrl+2")
    frame = widgets.window(lumisk.pid, "Untitled 2")
    prefix = photo.name + " in "
    status = widgets.wait(lumisk.pid, name=lambda n: n.startswith(prefix), within=frame,
                          what="the status line naming the layout's template")
    return status.name[len(prefix):].strip("\"'\u201c\u201d")


def body(session, args):
    widgets = Widgets(session)
    lumisk = session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog", 30)
    manager_window = session.wait_window("^Template Manager$", 30)
    manager_window.activate()
    manager = widgets.window(lumisk.pid, "Template Manager")
    before = template_files(session)
    original = next(name for name in before if name.startswith(DEFAULT))

    context_menu(session, widgets, lumisk, manager, DEFAULT, DUPLICATE)
    dialog = widgets.window(lumisk.pid, "Duplicate Template")
    widgets.click(widgets.wait(lumisk.pid, name="OK", role="push button", within=dialog))
    copies = d.wait_until(lambda: [n for n in template_files(session) if n not in before], 20,
                          "the copy's file in the Templates folder")
    session.expect(len(copies) == 1, "duplicating made %s" % copies)
    copy_row = DEFAULT + " copy"

    manager_window.activate()
    context_menu(session, widgets, lumisk, manager, copy_row, REMOVE)
    alert = widgets.window(lumisk.pid, "Remove")
    widgets.click(widgets.wait(lumisk.pid, name="Yes", role="push button", within=alert))
    with_copy = len(before) + len(copies)
    d.wait_until(lambda: len(template_files(session)) < with_copy, 20,
                 "a template file gone after Remove")

    after = template_files(session)
    session.expect(not any(c in after for c in copies), "the copy's file %s is still there "
                                                        "after removing the copy" % copies)
    session.expect(original in after, "removing the copy deleted the original %r" % original)
    session.expect(original not in after or after[original] == before[original],
                   "removing the copy changed the original %r" % original)
    session.expect(set(after) == set(before), "the Templates folder differs in %s" % sorted(
        set(after) ^ set(before)))
    session.expect(widgets.find_all(lumisk.pid, name=DEFAULT, role="table cell", within=manager),
                   "the template manager no longer lists %s" % DEFAULT)
    session.expect(not widgets.find_all(lumisk.pid, name=copy_row, role="table cell",
                                        within=manager),
                   "the template manager still lists the removed copy")
    photo = d.make_photo(session.home / "portrait.jpg", 600, 800, "#406080")
    shown = default_of_new_catalog(session, widgets, lumisk, photo)
    session.expect(shown == DEFAULT, "a new catalog lays out on %r, not the default %r" % (
        shown, DEFAULT))


if __name__ == "__main__":
    sys.exit(d.scenario("templates", body))
