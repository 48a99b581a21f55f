"""The template manager: duplicating the default template and removing the copy.

In the Template Manager window the user duplicates the default template: the
copy's file holds a document ID of its own, as an independent reader finds it.
The user then removes the copy again. The original file must still be there,
unchanged, and still be the default: a new catalog lays its photos out on it.
A template made with New Template… is listed at once in the Template Manager and in the
template chooser of that catalog's window, where a screen reader finds it by its name.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from template_file import Template  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

DEFAULT = "Full Page (Letter)"
# Places in the template's context menu, counted with the Down key: Add Templates…,
# New Template…, Edit Template, Duplicate Template…, Remove Template…
NEW = 2
DUPLICATE = 4
REMOVE = 5
NEW_NAME = "Party Card"
# Editor windows are titled "<file name> – Template".
EDITOR = " – Template"


def template_files(session):
    return {p.name: p.read_bytes() for p in session.library("Templates").rglob("*.vyxTemplate")}


def rows(widgets, lumisk, manager, name):
    return widgets.find_all(lumisk.pid, name=name, role="table cell", within=manager)


def selected(widgets, lumisk, manager, name):
    found = rows(widgets, lumisk, manager, name)
    return bool(found) and found[0].selected()


def context_menu(session, widgets, lumisk, manager, template, downs):
    """Chooses the downs-th item of the template's context menu, shown by a right-click
    on its row, with the arrow keys as a user does. The table is made anew whenever
    the manager reloads it (a new copy's file, its editor saving it): each click
    finds the row afresh, and a menu that opened over another row is closed and
    asked for again."""
    def opened():
        found = rows(widgets, lumisk, manager, template)
        if not found:
            return False
        session.click(*found[0].centre())
        if not d.wait_until_or_none(lambda: selected(widgets, lumisk, manager, template), 5):
            return False
        found = rows(widgets, lumisk, manager, template)
        if not found:
            return False
        shown = session.popups()
        session.click(*found[0].centre(), button=3)
        menu = d.wait_until_or_none(lambda: session.popups() - shown, 5)
        # The right-click selects the row under it: still this one, or another.
        if menu and selected(widgets, lumisk, manager, template):
            return True
        if menu:
            session.key("Escape")
        return False
    d.wait_until(opened, "the context menu of the row %r" % template, interval=0.5)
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
    session.wait_window("— Photo Catalog")
    manager_window = session.wait_window("^Template Manager$")
    manager_window.activate()
    manager = widgets.window(lumisk.pid, "Template Manager")
    before = template_files(session)
    original = next(name for name in before if name.startswith(DEFAULT))
    original_id = Template(session.library("Templates", original)).document_id

    context_menu(session, widgets, lumisk, manager, DEFAULT, DUPLICATE)
    dialog = widgets.window(lumisk.pid, "Duplicate Template")
    widgets.click(widgets.wait(lumisk.pid, name="OK", role="push button", within=dialog))
    copies = d.wait_until(lambda: [n for n in template_files(session) if n not in before],
                          "the copy's file in the Templates folder")
    session.expect(len(copies) == 1, "duplicating made %s" % copies)
    copy_row = DEFAULT + " copy"
    # The copy opens in an editor titled by its file, which takes the focus once it shows.
    editor = session.wait_window("^" + re.escape(Path(copies[0]).stem + EDITOR))
    d.wait_until(lambda: session.active_window_id() == editor.id,
                 "the copy's editor to take the focus")
    # The copy is saved with its new identity before its editor shows.
    for name in copies:
        copy_id = Template(session.library("Templates", name)).document_id
        session.expect(copy_id != original_id, "the copy %s keeps the original's document ID "
                                               "%r" % (name, original_id))

    manager_window.activate()
    widgets.wait(lumisk.pid, name=copy_row, role="table cell", within=manager,
                 what="the copy's row in the template manager")
    context_menu(session, widgets, lumisk, manager, copy_row, REMOVE)
    alert = widgets.window(lumisk.pid, "Remove")
    widgets.click(widgets.wait(lumisk.pid, name="Yes", role="push button", within=alert))
    with_copy = len(before) + len(copies)
    d.wait_until(lambda: len(template_files(session)) < with_copy,
                 "a template file gone after Remove")

    after = template_files(session)
    session.expect(not any(c in after for c in copies), "the copy's file %s is still there "
                                                        "after removing the copy" % copies)
    session.expect(original in after, "removing the copy deleted the original %r" % original)
    session.expect(original not in after or after[original] == before[original],
                   "removing the copy changed the original %r" % original)
    session.expect(set(after) == set(before), "the Templates folder differs in %s" % sorted(
        set(after) ^ set(before)))
    # The manager makes its table anew for the removal: the rows are judged as they
    # stand once it lists the original without the copy, or when that never comes.
    listed = {}

    def settled():
        listed.update(original=bool(rows(widgets, lumisk, manager, DEFAULT)),
                      copy=bool(rows(widgets, lumisk, manager, copy_row)))
        return listed["original"] and not listed["copy"]
    d.wait_until_or_none(settled, 20, interval=0.2)
    session.expect(listed["original"], "the template manager no longer lists %s" % DEFAULT)
    session.expect(not listed["copy"], "the template manager still lists the removed copy")
    photo = d.make_photo(session.home / "portrait.jpg", 600, 800, "#406080")
    shown = default_of_new_catalog(session, widgets, lumisk, photo)
    session.expect(shown == DEFAULT, "a new catalog lays out on %r, not the default %r" % (
        shown, DEFAULT))

    # New Template…: its name typed into the panel, OK by Return; its editor opens.
    manager_window.activate()
    context_menu(session, widgets, lumisk, manager, DEFAULT, NEW)
    panel = widgets.window(lumisk.pid, "New Template")
    widgets.click(widgets.wait(lumisk.pid, role="text", within=panel,
                               what="the name field of the New Template panel"))
    session.type(NEW_NAME)
    session.key("Return")
    session.wait_window("^" + re.escape(NEW_NAME.replace(" ", "_") + EDITOR))
    manager_window.activate()
    widgets.wait(lumisk.pid, name=NEW_NAME, role="table cell", within=manager,
                 what="the new template's row in the template manager")
    # The chooser of the catalog window, opened after the template was made.
    catalog = session.wait_window("^Untitled 2 — Photo Catalog")
    catalog.activate()
    widgets.choose_menu(lumisk.pid, widgets.window(lumisk.pid, "Untitled 2"),
                        ["Layout", "Choose Template…"])
    chooser = widgets.window(lumisk.pid, "Choose Template")
    widgets.wait(lumisk.pid, name=NEW_NAME, role="list item", within=chooser,
                 what="the new template's cell in the template chooser")
    session.key("Escape")


if __name__ == "__main__":
    sys.exit(d.scenario("templates", body))
