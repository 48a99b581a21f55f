"""Printing through the print panel onto a queue whose paper differs from the template's,
and printing a template of the older file generation with a cropped photo.

A private print server has two PDF queues, one whose default paper is A4 and
one whose default is Letter. A Letter template printed with Ctrl+P, the panel
accepted with Return, on the A4 queue must give Letter pages with the photo
cell whole and where the template puts it; an A4 template on the Letter queue
must give A4 pages the same way. Then a print whose last page waits on a
photo from the web is stopped with the progress sheet's Cancel: the queue never
gets a job, and no page of it comes out. The same print is stopped by a TERM
signal, as a session ends a program: lumisk asks whether to save the catalog,
as Quit does; the question cancelled, a second TERM asks again, and once the
photo comes the catalog prints as before. Then lumisk is killed while a print
waits on a web photo: its spool stays in the temporary folder until lumisk
starts again, which removes it, and the queue gets nothing. Then, in a new
catalog of the new lumisk, a photo cropped to its top right quarter and
printed on a template of the older generation (a property list the user keeps
in the templates folder) fills its cell with that quarter alone.
"""
import os
import plistlib
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import cups_server  # noqa: E402
import desktop as d  # noqa: E402
import quarters as q  # noqa: E402
from template_file import Rect, Template  # noqa: E402
from web_photos import GatedServer, add_web_photo  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
ENTRY_INTERFACE = "com.varnsoft.Lumisk.CatalogEntry"
PHOTOS = [("first", "#d02020"), ("second", "#2030c0")]
# How far inside and outside the cell's edges the page is looked at, in points.
PROBE = 6
# A template of the older generation: a Letter page in inches with one photo
# cell of the photos' proportions, its lower left corner 1 inch in and 1.5 up.
OLD_TEMPLATE = "Old Cell.vyxTemplate"
OLD_CELL = (1.0, 1.5, 4.5, 6.0)
# The top right quarter of a quartered photo, from its lower left corner.
CROP = "{{330, 430}, {240, 320}}"


def pdf_pages(session, pdf):
    """(width, height) in points of every page, as pdfinfo reads them."""
    count = int(next(line.split()[-1] for line in session.run(["pdfinfo", pdf]).splitlines()
                     if line.startswith("Pages:")))
    sizes = []
    for line in session.run(["pdfinfo", "-f", "1", "-l", str(count), pdf]).splitlines():
        if line.startswith("Page") and " size:" in line:
            words = line.split("size:")[1].split()
            sizes.append((float(words[0]), float(words[2])))
    return sizes


def wait_for_pdf(session, server, known):
    """The next PDF the queue writes, once the server holds no more jobs for it."""
    def finished():
        new = [p for p in server.pdfs() if p not in known]
        if not new:
            return None
        jobs = subprocess.run(["lpstat", "-h", server.socket, "-o"], capture_output=True,
                              text=True).stdout.strip()
        return new[0] if not jobs else None
    pdf = d.wait_until(finished, "a PDF from the print queue")
    size = -1
    while size != Path(pdf).stat().st_size:  # the backend has closed it once it stops growing
        size = Path(pdf).stat().st_size
        time.sleep(0.2)
    return pdf


def check_print(session, pdf, template, paper, label):
    sizes = pdf_pages(session, pdf)
    session.expect(len(sizes) == len(PHOTOS), "%s: %d pages, not one a photo (%d)" % (
        label, len(sizes), len(PHOTOS)))
    for number, (width, height) in enumerate(sizes, 1):
        session.expect(abs(width - paper[0]) <= 1 and abs(height - paper[1]) <= 1,
                       "%s: page %d is %g x %g pt, not %g x %g" % (label, number, width, height,
                                                                   *paper))
    cell = template.photo_cells()[0]
    for number in range(1, min(len(sizes), len(PHOTOS)) + 1):
        colour = tuple(int(PHOTOS[number - 1][1][i:i + 2], 16) for i in (1, 3, 5))
        picture = d.Picture(subprocess.run(
            ["pdftoppm", "-r", "72", "-f", str(number), "-l", str(number), pdf],
            capture_output=True, check=True).stdout)
        height = picture.height
        # The page image grows downward; the template's page space grows upward.
        middle_x, middle_y = int(cell.left + cell.width / 2), int(height - (cell.bottom +
                                                                            cell.height / 2))
        inside = {"left": (int(cell.left + PROBE), middle_y),
                  "right": (int(cell.right - PROBE), middle_y),
                  "top": (middle_x, int(height - cell.top + PROBE)),
                  "bottom": (middle_x, int(height - cell.bottom - PROBE))}
        for edge, (x, y) in inside.items():
            shown = picture.pixel(x, y) if 0 <= x < picture.width and 0 <= y < height else None
            session.expect(shown is not None and d.near(shown, colour, 70),
                           "%s: page %d shows %s a little inside the photo cell's %s edge at "
                           "(%d, %d) pt, not the photo %s: the page is cut or moved" % (
                               label, number, shown, edge, x, y, PHOTOS[number - 1][1]))


def print_with_panel(session, server, template_id, catalog, window=None):
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % template_id)
    known = server.pdfs()
    window = window or session.wait_window("— Photo Catalog")
    window.key("ctrl+p")
    panel = session.wait_window("^Print")
    panel.key("Return")
    session.wait_no_window("^Print$")
    return wait_for_pdf(session, server, known)


def jobs_had(server):
    """Every job the server has had, done or not."""
    return subprocess.run(["lpstat", "-h", server.socket, "-W", "all", "-o"], capture_output=True,
                          text=True).stdout


def held_web_photo(session, widgets, lumisk, catalog, name, colour):
    """A web photo whose server holds its answer until its gate opens, added to the catalog as
    its last page; the gate."""
    gate = GatedServer(d.make_photo(session.home / name, 800, 1000, colour))
    session.on_close(lambda: (gate.opened.set(), gate.stop()))
    count = len(session.entries(catalog))
    add_web_photo(session, widgets, lumisk, "http://127.0.0.1:%d/%s" % (gate.port, name))
    d.wait_until(lambda: len(session.entries(catalog)) == count + 1,
                 "the web photo in the catalog")
    return gate


def start_held_print(session, widgets, lumisk, gate):
    """Ctrl+P, the panel accepted, until the print waits on the gate's web photo: its one fetch
    held, the print's progress sheet shown."""
    window = session.wait_window("— Photo Catalog")
    window.key("ctrl+p")
    panel = session.wait_window("^Print")
    panel.key("Return")
    session.wait_no_window("^Print$")
    d.wait_until(lambda: gate.held, "the web photo asked for")
    widgets.wait(lumisk.pid, name="Cancel", role="push button",
                 what="the progress sheet of the print waiting on its photo")
    return window


def stopped_print(session, widgets, lumisk, server, catalog):
    """The print is stopped with Cancel while its last page waits on a held web photo: no
    job, no page."""
    gate = held_web_photo(session, widgets, lumisk, catalog, "late.jpg", "#20a040")
    jobs, pdfs = jobs_had(server), server.pdfs()
    start_held_print(session, widgets, lumisk, gate)
    cancel = widgets.wait(lumisk.pid, name="Cancel", role="push button",
                          what="the Cancel button of the progress sheet")
    widgets.click(cancel)
    d.wait_until(lambda: not widgets.find_all(lumisk.pid, name="Cancel", role="push button"),
                 "the progress sheet to close after Cancel")
    session.expect(jobs_had(server) == jobs, "the stopped print reached the queue as a job:\n" +
                   jobs_had(server))
    session.expect(server.pdfs() == pdfs, "the stopped print came out of the queue: %s" %
                   [p for p in server.pdfs() if p not in pdfs])
    return gate


def terminated_print(session, widgets, lumisk, server, catalog, gate):
    """TERM while the print waits on the held web photo: the question whether to save the
    catalog, cancelled, twice; then the photo comes and the catalog prints whole."""
    jobs, pdfs = jobs_had(server), server.pdfs()
    window = start_held_print(session, widgets, lumisk, gate)
    for which in ("first", "second"):
        os.kill(lumisk.pid, signal.SIGTERM)
        question = session.wait_window("^Do you want to save the changes")
        # From Save, the default, to Cancel.
        question.key("Tab", "space")
        session.wait_no_window("^Do you want to save the changes")
        session.expect(lumisk.running(), "lumisk ended though the %s TERM's question was "
                                         "cancelled" % which)
    session.expect(jobs_had(server) == jobs, "the print stopped by TERM reached the queue:\n" +
                   jobs_had(server))
    session.expect(server.pdfs() == pdfs, "the print stopped by TERM came out of the queue")
    gate.opened.set()
    window.key("ctrl+p")
    panel = session.wait_window("^Print")
    panel.key("Return")
    session.wait_no_window("^Print$")
    pages = len(pdf_pages(session, wait_for_pdf(session, server, pdfs)))
    session.expect(pages == len(session.entries(catalog)),
                   "the print after TERM gave %d pages, not one a photo" % pages)


def killed_print(session, widgets, lumisk, server, catalog):
    """lumisk killed while a print waits on a held web photo; started again, it removes the
    spool the killed print left in the temporary folder."""
    gate = held_web_photo(session, widgets, lumisk, catalog, "killed.jpg", "#a02080")
    jobs = jobs_had(server)
    spools = lambda: sorted(p.name for p in (session.root / "tmp").glob("lumisk-print-*"))
    start_held_print(session, widgets, lumisk, gate)
    d.wait_until(spools, "the spool of the print waiting on its photo")
    lumisk.process.kill()
    lumisk.process.wait()
    session.expect(spools(), "the spool went with the killed lumisk, not with the next start")
    session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog")
    d.wait_until(lambda: not spools(), "the next lumisk to remove the killed print's spool")
    session.expect(jobs_had(server) == jobs, "the killed print reached the queue")


def write_old_template(path):
    """The older generation's file: a property list, lengths in inches."""
    x, y, w, h = OLD_CELL
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as out:
        plistlib.dump({"name": "Old Cell",
                       "pageDesc": {"dpi": 72.0, "width": 8.5, "height": 11.0, "flipped": False},
                       "objects": [{"kind": "photo", "origin": {"x": x, "y": y},
                                    "size": {"width": w, "height": h}}]}, out)


def print_cropped_on_old_template(session, server):
    """A new catalog's one photo, cropped to its top right quarter, printed on the
    older template: the cell shows that quarter and nothing else of the photo."""
    first = session.wait_window("— Photo Catalog")
    first.key("ctrl+n")
    window = session.wait_window("^Untitled 2 — Photo Catalog")
    photo = q.make_photo(session.home / "quartered.jpg", 0)
    session.expect(session.hand_over(photo) == 0, "the quartered photo was not handed over")
    catalog = session.front_catalog()
    serial = d.wait_until(lambda: session.entries(catalog), "the quartered photo")[0]
    session.gdbus_call("%s/entry/%d" % (catalog, serial), "org.freedesktop.DBus.Properties.Set",
                       ENTRY_INTERFACE, "Crop", "<'%s'>" % CROP)
    pdf = print_with_panel(session, server, OLD_TEMPLATE, catalog, window)
    picture = d.Picture(subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf],
                                       capture_output=True, check=True).stdout)
    x, y, w, h = (72 * v for v in OLD_CELL)
    cell = Rect(x + w / 2, y + h / 2, w, h)
    top_right = q.hues(0)[q.TR]
    problems = q.wrong_quarters(
        picture, {quarter: top_right for quarter in q.CENTRES},
        lambda fx, fy: q.cell_point(picture, cell, 0, 11 * 72, 8.5 * 72, 11 * 72, fx, fy))
    session.expect(not problems, "the older template's cell does not show the crop (the top "
                                 "right quarter, hue %d): %s" % (top_right, "; ".join(problems)))


def body(session, args):
    lacking = cups_server.missing()
    if lacking:
        raise d.Skip("no print server of our own: " + ", ".join(lacking))
    server = cups_server.PrintServer(session.root / "cups", {"PaperA4": "A4",
                                                             "PaperLetter": "Letter"},
                                     default="PaperA4").start()
    session.on_close(server.stop)
    session.env["CUPS_SERVER"] = server.socket

    templates = {t.document_id: t for t in (Template(p) for p in (
        session.build / "share/lumisk/Templates").glob("*.vyxTemplate"))}
    letter = templates["lumisk.template.full-page-letter"]
    a4 = templates["lumisk.template.full-page-a4"]

    write_old_template(session.library("Templates", OLD_TEMPLATE))
    widgets = Widgets(session)
    lumisk = session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog")
    photos = [d.make_photo(session.home / (name + ".jpg"), 800, 1000, colour)
              for name, colour in PHOTOS]
    catalog = session.hand_over_photos(photos)

    pdf = print_with_panel(session, server, letter.document_id, catalog)
    check_print(session, pdf, letter, (612, 792), "Letter template on the A4 queue")

    server.make_default("PaperLetter")
    pdf = print_with_panel(session, server, a4.document_id, catalog)
    check_print(session, pdf, a4, (595.276, 841.89), "A4 template on the Letter queue")

    gate = stopped_print(session, widgets, lumisk, server, catalog)
    terminated_print(session, widgets, lumisk, server, catalog, gate)
    killed_print(session, widgets, lumisk, server, catalog)

    print_cropped_on_old_template(session, server)


if __name__ == "__main__":
    sys.exit(d.scenario("printing", body))
