"""Long work from the menus: print to disk and export confirmed with Return, and quitting
while a batch runs.

File > Print to Disk… of 16 pages of "4-Up with Cut Marks (Letter)" and Photos > Export… of
21 photos, each confirmed by typing the folder and pressing Return in the folder dialog: the
files are all there, whole, at the resolution chosen (the same across and down, as ImageMagick
reads it), and lumisk goes on answering. Then, while a print to disk is writing its files, Ctrl+Q
and, in a second run, a TERM signal: the "save changes?" sheet is answered Don't Save, and lumisk
ends within 5 s with status 0, leaving only whole files.
"""
import os
import signal
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from template_file import Template  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
TEMPLATE = "lumisk.template.four-up-letter"
PAGES = 16
EXPORTED = 21
# The resolution a new user's print to disk has; an area cut from the inset
# rectangle but sized as the whole one would record 298 x 299 dpi.
RESOLUTION = 300


def colour(i):
    return "#%02x%02x%02x" % ((37 * i) % 200 + 40, (91 * i) % 200 + 40, (53 * i) % 200 + 40)


def start(session, photos):
    """lumisk with the photos in its catalog, laid out one a page on the 4-up template."""
    lumisk = session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog")
    catalog = session.hand_over_photos(photos)
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % TEMPLATE)
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "LayoutArrangement", "<0.0>")
    return lumisk, catalog


def choose_folder(session, widgets, lumisk, menu, folder, by_return=True):
    """The menu command, then the folder typed into its folder dialog and Return pressed (or
    the dialog's Choose button pressed with its Alt key)."""
    window = session.wait_window("— Photo Catalog")
    window.activate()
    before = set(session.window_ids())
    widgets.choose_menu(lumisk.pid, widgets.window(lumisk.pid, "Photo Catalog"), menu)
    dialog = session.wait_opened(before, "the folder dialog of %s" % " > ".join(menu))
    dialog.activate()
    session.key("ctrl+a")
    session.type(str(folder))
    session.key("Return" if by_return else "alt+c")


def whole_files(session, folder):
    """(whole files with the resolution each records as (x, y, units), problems) of the folder
    as ImageMagick reads it; leftovers of a write count."""
    problems, images = [], []
    for path in sorted(folder.iterdir()):
        if path.name.startswith("."):
            problems.append("%s is a half-written leftover" % path.name)
        else:
            images.append(path)
    read, wrong = d.read_images(images, "%x", "%y", "%U")
    problems += ["%s is not a whole image: %s" % (path.name, why) for path, why in wrong.items()]
    return {path: (float(x), float(y), units) for path, (x, y, units) in read.items()}, problems


def resolution_problems(files, resolution):
    problems = []
    for path, (x, y, units) in files.items():
        per_inch = 2.54 if units == "PixelsPerCentimeter" else 1
        if abs(x * per_inch - resolution) > 0.05 or abs(y * per_inch - resolution) > 0.05:
            problems.append("%s records %.2f x %.2f dpi" % (path.name, x * per_inch,
                                                            y * per_inch))
    return problems


def answering(session, catalog):
    return catalog in session.catalogs()


def dont_save(session, widgets, lumisk):
    sheet_button = widgets.wait(lumisk.pid, name="Don't Save", role="push button",
                                what="the Don't Save button of the save sheet")
    widgets.click(sheet_button)


def quit_during_batch(session, widgets, photos, how):
    lumisk, catalog = start(session, photos)
    out = session.root / ("quit-by-" + how)
    out.mkdir()
    # Asked for by a script, so that the quit alone is tried here.
    batch = subprocess.Popen(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                              "--object-path", catalog, "--method",
                              CATALOG_INTERFACE + ".PrintToDisk", "{'Path': <'%s'>, "
                              "'Resolution': <300.0>}" % out, "--timeout", "600"],
                             env=session.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    session.on_close(lambda: batch.poll() is None and batch.kill())
    d.wait_until(lambda: len(list(out.glob("*.jpg"))) >= 2, "the batch's first files")
    if how == "keys":
        session.key("ctrl+q")
    else:
        os.kill(lumisk.pid, signal.SIGTERM)
    dont_save(session, widgets, lumisk)
    quit_by = "Ctrl+Q" if how == "keys" else "TERM"
    status = lumisk.wait_exit("%s during the batch and Don't Save" % quit_by)
    session.expect(status == 0, "after %s during the batch and Don't Save, lumisk ended with "
                   "status %s" % (quit_by, status))
    whole, problems = whole_files(session, out)
    session.expect(not problems, "files left by the quit: %s" % problems[:3])
    session.expect(whole, "the batch wrote nothing before the quit")


def body(session, args):
    widgets = Widgets(session)
    template = Template(next(p for p in (session.build / "share/lumisk/Templates").glob(
        "*.vyxTemplate") if Template(p).document_id == TEMPLATE))
    areas = len(template.areas_holding_photos())
    photos = [d.make_photo(session.home / ("photo-%02d.jpg" % i), 900, 600, colour(i))
              for i in range(EXPORTED)]

    lumisk, catalog = start(session, photos[:PAGES])
    printed = session.root / "printed"
    printed.mkdir()
    choose_folder(session, widgets, lumisk, ["File", "Print to Disk…"], printed)
    d.wait_until(lambda: len(list(printed.glob("*.jpg"))) >= PAGES * areas or
                 not lumisk.running(), "%d files of print to disk" % (PAGES * areas))
    d.check(lumisk.running(), "lumisk ended after Print to Disk confirmed with Return "
                              "(status %s)" % lumisk.process.returncode)
    d.wait_until(lambda: answering(session, catalog), "lumisk to answer after the batch")
    whole, problems = whole_files(session, printed)
    session.expect(len(whole) == PAGES * areas and not problems,
                   "print to disk left %d whole files, not %d: %s" % (len(whole), PAGES * areas,
                                                                   problems[:3]))
    wrong = resolution_problems(whole, RESOLUTION)
    session.expect(not wrong, "%d files do not record the %d dpi chosen, first: %s" % (
        len(wrong), RESOLUTION, wrong[:2]))

    for photo in photos[PAGES:]:
        d.check(session.hand_over(photo) == 0, "a photo was not handed over")
    d.wait_until(lambda: len(session.entries(catalog)) == EXPORTED, "all the photos")
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "PhotoSelection", "<[%s]>" % ", ".join(str(i) for i in range(EXPORTED)))
    exported = session.root / "exported"
    exported.mkdir()
    choose_folder(session, widgets, lumisk, ["Photos", "Export…"], exported)
    d.wait_until(lambda: len(list(exported.iterdir())) >= EXPORTED or not lumisk.running(),
                 "%d exported photos" % EXPORTED)
    d.check(lumisk.running(), "lumisk ended after Export confirmed with Return (status %s)" %
            lumisk.process.returncode)
    d.wait_until(lambda: answering(session, catalog), "lumisk to answer after the export")
    whole, problems = whole_files(session, exported)
    session.expect(len(whole) == EXPORTED and not problems,
                   "export left %d whole files, not %d: %s" % (len(whole), EXPORTED,
                                                             problems[:3]))
    os.kill(lumisk.pid, signal.SIGTERM)
    dont_save(session, widgets, lumisk)
    lumisk.wait_exit("TERM after the export")

    for how in ("keys", "signal"):
        quit_during_batch(session, widgets, photos[:PAGES], how)


if __name__ == "__main__":
    sys.exit(d.scenario("long_work", body))
