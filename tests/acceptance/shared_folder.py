"""Two catalogs and a script print to disk into one folder at once, the user's own Print to
Disk from the menu among them; then lumisk is killed while it prints to disk.

Three catalog windows each lay out three photos, one a page on "4-Up with Cut Marks (Letter)",
and last a photo from a web server that answers only once all three batches are under way:
catalogs one and two print by scripts (PrintToDisk), catalog three by File > Print to Disk…
with the folder typed and Return, all into one folder. Both calls succeed; every file is there
once and whole, the numbers run from 1 to the sum without a gap or a repeat, ".ptdCounter"
holds the sum, and nothing hidden is left in the folder. Then a SIGKILL while a print to disk
writes its files: what is in its folder is whole, and no temporary is left behind.
"""
import os
import re
import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from long_work_scripts import GatedServer, call_in_background, whole_files  # noqa: E402
from template_file import Template  # noqa: E402
from widgets import ENVIRONMENT, Widget, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
TEMPLATE = "lumisk.template.four-up-letter"
PHOTOS = 3
CATALOGS = 3
NAME = re.compile(r"^Vyx_Photo_(\d{4,})\.jpg$")


def catalog_names(session):
    """{object path: display name} of the open catalogs."""
    out = session.gdbus_call("/com/varnsoft/Lumisk", "com.varnsoft.Lumisk.Catalogs",
                             check=False)
    return dict(re.findall(r"'(/com/varnsoft/Lumisk/catalog/\d+)', '([^']*)'", out))


def choose_menu(session, widgets, lumisk, name, path):
    """The menu items of path chosen in the catalog window of that name, as a user clicks
    them. The windows' menu bars share their items, which tell where they are in the bar of
    the first window: a title is clicked at the same place in this window's bar."""
    window = session.wait_window("^%s — Photo Catalog" % re.escape(name))
    window.activate()
    frame = widgets.window(lumisk.pid, name + " — Photo Catalog")
    bar = widgets.wait(lumisk.pid, role="menu bar", within=frame)
    title = widgets.wait(lumisk.pid, name=path[0], role="menu item", within=bar)
    x, y, width, height = title.extents()
    owner = Widget(title.node.get_parent()).extents()
    here = bar.extents()
    session.click_in(window, here[0] + x - owner[0] + width // 2,
                     here[1] + y - owner[1] + height // 2)
    menu = title
    for item in path[1:]:
        entry = widgets.wait(lumisk.pid, name=item, role="menu item", within=menu,
                             what="the menu item %r of %s" % (item, name))
        d.check(entry.enabled(), "the menu item %r of %s is disabled" % (item, name))
        widgets.click(entry)
        menu = entry


def new_catalog(session, photos, url, widgets, lumisk, previous=None):
    """A catalog of the photos and the web photo at url, laid out one a page: its object path
    and the title of its window. The first is the one lumisk opens with, the others come of
    File > New Catalog in the window of the one before."""
    known = set(session.catalogs())
    if previous:
        choose_menu(session, widgets, lumisk, previous, ["File", "New Catalog"])
        d.wait_until(lambda: len(session.catalogs()) == len(known) + 1, "a new catalog")
    catalog = session.hand_over_photos(photos)
    d.check(catalog not in known or not previous, "the photos went to an older catalog")
    name = catalog_names(session)[catalog]
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % TEMPLATE)
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "LayoutArrangement", "<0.0>")
    before = set(session.window_ids())
    choose_menu(session, widgets, lumisk, name, ["Photos", "Add URL…"])
    sheet = session.wait_opened(before, "the Add URL sheet of %s" % name, "^Photo Address$")
    sheet.activate()
    session.type(url)
    session.key("Return")
    d.wait_until(lambda: len(session.entries(catalog)) == len(photos) + 1,
                 "the web photo in %s" % name)
    return catalog, name


def users_print_to_disk(session, widgets, lumisk, name, folder):
    """File > Print to Disk… in the catalog's window, the folder typed and Return pressed."""
    before = set(session.window_ids())
    choose_menu(session, widgets, lumisk, name, ["File", "Print to Disk…"])
    dialog = session.wait_opened(before, "the folder dialog of Print to Disk")
    dialog.activate()
    session.key("ctrl+a")
    session.type(str(folder))
    session.key("Return")


def numbers_problems(files, total):
    numbers = sorted(int(NAME.match(p.name).group(1)) for p in files if NAME.match(p.name))
    problems = ["%s is not a numbered file" % p.name for p in files if not NAME.match(p.name)]
    if numbers != list(range(1, total + 1)):
        missing = sorted(set(range(1, total + 1)) - set(numbers))
        problems.append("the numbers are not 1 to %d: %d files, missing %s" % (
            total, len(numbers), missing[:5]))
    return problems


def body(session, args):
    widgets = Widgets(session)
    template = Template(next(p for p in (session.build / "share/lumisk/Templates").glob(
        "*.vyxTemplate") if Template(p).document_id == TEMPLATE))
    areas = len(template.areas_holding_photos())
    photos = [d.make_photo(session.home / ("photo-%d.jpg" % i), 900, 600,
                           "#%02x%02x60" % (60 + 50 * i, 200 - 40 * i)) for i in range(PHOTOS)]
    gate = GatedServer(d.make_photo(session.home / "gated.jpg", 900, 600, "#3060a0"))
    session.on_close(lambda: (gate.opened.set(), gate.stop()))

    lumisk = session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog")
    d.wait_until(session.catalogs, "the catalog lumisk opens with")
    catalogs = []
    for i in range(CATALOGS):
        catalogs.append(new_catalog(session, photos,
                                    "http://127.0.0.1:%d/web-%d.jpg" % (gate.port, i), widgets,
                                    lumisk, catalogs[-1][1] if catalogs else None))

    shared = session.root / "shared"
    shared.mkdir()
    users_print_to_disk(session, widgets, lumisk, catalogs[-1][1], shared)
    scripts = [call_in_background(session, catalog, CATALOG_INTERFACE + ".PrintToDisk",
                                  "{'Path': <'%s'>, 'Resolution': <150.0>}" % shared)
               for catalog, _ in catalogs[:-1]]
    for script in scripts:
        session.on_close(lambda script=script: script.poll() is None and script.kill())
    # Every batch has written the pages of its own photos and waits on its web photo.
    waiting = CATALOGS * PHOTOS * areas
    d.wait_until(lambda: len(list(shared.glob("*.jpg"))) >= waiting or not lumisk.running(),
                 "the %d files of the three batches' first pages" % waiting)
    d.check(lumisk.running(), "lumisk ended during the three batches")
    session.expect(all(script.poll() is None for script in scripts),
                   "a scripted batch ended before its web photo came: %s" % [
                       script.stdout.read() for script in scripts if script.poll() is not None])
    gate.opened.set()
    for script in scripts:
        with d.waiting_for("a scripted PrintToDisk to answer"):
            status = script.wait()
        session.expect(status == 0, "a PrintToDisk answered %s: %s" % (
            status, script.stdout.read().strip()))
    total = CATALOGS * (PHOTOS + 1) * areas
    d.wait_until(lambda: len(list(shared.iterdir())) >= total or not lumisk.running(),
                 "the %d files of the three batches" % total)
    d.check(lumisk.running(), "lumisk ended after the three batches")
    whole, problems = whole_files(session, shared)
    session.expect(not problems and len(whole) == total,
                   "the shared folder holds %d whole files, not %d: %s" % (len(whole), total,
                                                                           problems[:3]))
    problems = numbers_problems(whole, total)
    session.expect(not problems, "; ".join(problems))
    counter = session.home / ".local/share/Lumisk/.ptdCounter"
    session.expect(counter.exists() and counter.read_text().strip() == str(total),
                   "the running number is %r, not %d" % (
                       counter.read_text() if counter.exists() else None, total))

    killed = session.root / "killed"
    killed.mkdir()
    catalog = catalogs[0][0]
    call_in_background(session, catalog, CATALOG_INTERFACE + ".PrintToDisk",
                       "{'Path': <'%s'>, 'Resolution': <600.0>}" % killed)
    d.wait_until(lambda: len(list(killed.glob("*.jpg"))) >= 2 or not lumisk.running(),
                 "the first files of the batch to be killed")
    os.kill(lumisk.pid, signal.SIGKILL)
    lumisk.wait_exit("SIGKILL")
    whole, problems = whole_files(session, killed)
    session.expect(not problems, "a killed print to disk left: %s" % problems[:3])
    session.expect(whole, "the killed print to disk wrote nothing")


if __name__ == "__main__":
    sys.exit(d.scenario("shared_folder", body))
