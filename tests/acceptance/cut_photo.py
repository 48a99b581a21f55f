"""A photo whose file is cut for a while, as a copy or a sync still writing over it leaves it.

Two photos join a catalog and the first, of four coloured quarters, is turned a
quarter to the right. Its file is then cut to its first 2,000 bytes while
another program is in front. Back in the catalog window (the change test of an
activation reads it), the photo stays with its turn, the log says why once, and
one alert names the photo that can no longer be read. A print through the panel
onto a queue of our own print server sends the other photo's page alone, with
no blank sheet for the cut one's, and one sheet says the photo was left out: no
second alert over it.
Once the file is whole again and the catalog window comes back to the front,
the print has both pages, the first showing the photo turned.

The photo is then cropped to a quarter and given a caption drawn inside the
crop in the photograph panel, and its file cut again: once the one alert is answered, the
layout panel shows in its cell the warning picture, with its red cross, and the
caption's white balloon over it, not an empty cell.
"""
import contextlib
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import cups_server  # noqa: E402
import desktop as d  # noqa: E402
import quarters as q  # noqa: E402
from printing import pdf_pages, print_with_panel  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
ENTRY_INTERFACE = "com.varnsoft.Lumisk.CatalogEntry"
TEMPLATE = "lumisk.template.full-page-letter"
OTHER_COLOUR = (0x20, 0x30, 0xc0)
LEFT_OUT = "Photos were left out"
# The alert that a photo read before can no longer be read: once, when it is found so, and
# never again with the sheet of a print that leaves the photo out.
UNREADABLE = "A photo could not be read."
ERROR_TITLE = "An error occurred"
# A turn to the right puts the bottom left quarter at the top left, and so on.
TURNED_RIGHT = {q.TL: q.BL, q.TR: q.TL, q.BR: q.TR, q.BL: q.BR}


def page(pdf, number):
    return d.Picture(subprocess.run(["pdftoppm", "-r", "36", "-f", str(number), "-l",
                                     str(number), pdf], capture_output=True, check=True).stdout)


def photo_box(picture):
    """(left, top, width, height) of what is not white on the page."""
    xs, ys = [], []
    for y in range(picture.height):
        for x in range(picture.width):
            if min(picture.pixel(x, y)) < 200:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


@contextlib.contextmanager
def another_program_in_front(session, catalog_window, widgets, lumisk, alerting=False):
    """Another program in front while the block runs, then the catalog window again, as a
    user switches: in front until lumisk has seen it, as Qt takes a window that loses the
    keys for a moment only as never having lost them. When lumisk is to alert on coming
    back, or an alert is up, the alert takes the keys: the catalog window is only asked for
    them."""
    x, y, _, height = catalog_window.frame()
    process = session.start("xmessage", ["xmessage", "-geometry", "+%d+%d" % (x + 40,
                                                                              y + height // 2),
                                         "Another program"])
    other = session.wait_window("^xmessage$")
    other.activate()
    frame = widgets.window(lumisk.pid, "Photo Catalog")
    d.wait_until(lambda: not frame.active(), "lumisk to see another program in front")
    yield
    process.terminate()
    process.wait()
    if alerting:
        session.xdotool("windowactivate", catalog_window.id, check=False)
    else:
        catalog_window.activate()


def answer_alert(session, widgets, lumisk, text, name):
    """The one alert whose text starts with `text` and names the photo `name`, answered with
    OK once it is up; once it has closed."""
    said = lambda n: n.startswith(text)
    alert = widgets.wait(lumisk.pid, name=said, what="the alert %r" % text)
    session.expect(name in alert.name, "the alert %r does not name %s" % (alert.name, name))
    session.expect(len(widgets.find_all(lumisk.pid, name=said)) == 1,
                   "more than one alert %r" % text)
    widgets.click(widgets.wait(lumisk.pid, name="OK", role="push button",
                               what="the OK button of the alert %r" % text))
    d.wait_until(lambda: not widgets.find_all(lumisk.pid, name=said),
                 "the alert %r to close" % text)


def layout_shows(session, window, hues):
    """Whether the layout panel, the catalog window's left part (the drawer of thumbnails
    being on the right), shows each hue over a good part of a cell, nothing covering it."""
    x, y, width, height = window.geometry()
    panel = (x, y, width * 6 // 10, height)
    counts = session.wait_shown(window, panel, "the layout panel").histogram(*panel)
    return all(sum(n for colour, n in counts.items() if q.same_hue(colour, hue)) > 2000
               for hue in hues)


def layout_panel(window):
    """The layout panel's part of the catalog window: its left part, the drawer of thumbnails
    being on the right."""
    x, y, width, height = window.geometry()
    return x, y, width * 6 // 10, height


def box_of(picture, rect, shown):
    """(left, top, width, height) of the pixels of rect for which shown(colour) holds."""
    left, top, width, height = rect
    xs, ys = [], []
    for y in range(top, top + height, 2):
        for x in range(left, left + width, 2):
            if shown(picture.pixel(x, y)):
                xs.append(x)
                ys.append(y)
    if len(xs) < 100:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def warning_cross(colour):
    """The faded red of the cross of the picture that stands in for a photo."""
    r, g, b = colour
    return r >= 220 and r - g >= 15 and r - b >= 15 and g < 240


def white(colour):
    return min(colour) >= 252


def cell_shows_why_and_caption(session, window, cell):
    """None once the cell shows the warning picture's cross and the caption's white balloon,
    and none of the photo's hues; else what it shows."""
    counts = session.wait_shown(window, cell, "the layout panel's cell").histogram(*cell)
    total = sum(counts.values())
    cross = sum(n for colour, n in counts.items() if warning_cross(colour))
    balloon = sum(n for colour, n in counts.items() if white(colour))
    photo = sum(n for colour, n in counts.items() if any(q.same_hue(colour, hue)
                                                         for hue in q.hues(0)))
    if cross > total // 50 and balloon > total // 25 and photo < total // 100:
        return None
    return "%d of %d pixels of the cross, %d of the balloon, %d of the photo" % (
        cross, total, balloon, photo)


def caption_the_cropped_photo(session, widgets, lumisk, window, catalog, entry, name):
    """The photo cropped to a corner, through its scripting object, and given a caption drawn
    inside the crop in the photograph panel; the layout panel shown again, its cell showing
    the crop with the caption's balloon. That cell, as (left, top, width, height) on the
    screen."""
    # Within the top right quarter, the photo turned or not.
    session.gdbus_call(entry, "org.freedesktop.DBus.Properties.Set", ENTRY_INTERFACE, "Crop",
                       "<'{{420, 420}, {160, 160}}'>")
    panel = layout_panel(window)

    def cropped():
        """The one hue of the photo the cell shows, and the cell."""
        picture = session.wait_shown(window, panel, "the layout panel")
        shown = [(hue, box_of(picture, panel, lambda c, hue=hue: q.same_hue(c, hue)))
                 for hue in q.hues(0)]
        shown = [(hue, box) for hue, box in shown if box]
        return shown[0] if len(shown) == 1 else None
    hue, _ = d.wait_until(cropped, "the layout panel to show the photo cropped to a quarter")

    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "PhotoSelection", "<[0]>")
    frame = widgets.window(lumisk.pid, "Photo Catalog")
    widgets.choose_menu(lumisk.pid, frame, ["View", "Photograph"])
    photo = widgets.wait(lumisk.pid, name=name, role="image", within=frame,
                         what="the photo in the photograph panel")
    widgets.choose_menu(lumisk.pid, frame, ["Photos", "Captions"])
    session.wait_window("^Caption$")
    rect = photo.extents()
    quarter = d.wait_until(lambda: box_of(session.wait_shown(window, rect, "the photo"), rect,
                                          lambda c: q.same_hue(c, hue)),
                           "the cropped quarter in the photograph panel")
    x, y, width, height = quarter
    session.drag((x + width // 4, y + height // 4), (x + width * 3 // 4, y + height * 2 // 3))
    widgets.choose_menu(lumisk.pid, frame, ["Photos", "Captions"])
    session.wait_no_window("^Caption$")
    widgets.choose_menu(lumisk.pid, frame, ["View", "Layout"])

    def captioned():
        picture = session.wait_shown(window, panel, "the layout panel")
        cell = box_of(picture, panel, lambda c: q.same_hue(c, hue))
        if not cell:
            return None
        counts = picture.histogram(*cell)
        return cell if sum(n for c, n in counts.items() if white(c)) > 1000 else None
    return d.wait_until(captioned, "the layout panel to show the crop with its caption")


def alerts(widgets, lumisk, texts):
    return widgets.find_all(lumisk.pid, name=lambda n: any(n.startswith(t) for t in texts))


def body(session, args):
    lacking = cups_server.missing()
    if lacking:
        raise d.Skip("no print server of our own: " + ", ".join(lacking))
    server = cups_server.PrintServer(session.root / "cups", {"Paper": "Letter"}).start()
    session.on_close(server.stop)
    session.env["CUPS_SERVER"] = server.socket

    widgets = Widgets(session)
    lumisk = session.launch(env=ENVIRONMENT)
    window = session.wait_window("— Photo Catalog")
    # The launch ends with the first launch's Template Manager, which may show only after
    # its catalog window: another program put in front before that would lose the keys
    # to the launch.
    session.wait_window("^Template Manager$")
    quartered = q.make_photo(session.home / "quartered.jpg", 0)
    other = d.make_photo(session.home / "other.jpg", 600, 800, "#%02x%02x%02x" % OTHER_COLOUR)
    catalog = session.hand_over_photos([quartered, other])
    serial = session.entries(catalog)[0]
    entry = "%s/entry/%d" % (catalog, serial)
    session.gdbus_call(entry, "org.freedesktop.DBus.Properties.Set", ENTRY_INTERFACE,
                       "Rotation", "<90>")
    rotation = lambda: session.gdbus_call(entry, "org.freedesktop.DBus.Properties.Get",
                                          ENTRY_INTERFACE, "Rotation")
    d.wait_until(lambda: "90" in rotation(), "the photo turned")
    whole = quartered.read_bytes()

    with another_program_in_front(session, window, widgets, lumisk, alerting=True):
        quartered.write_bytes(whole[:2000])
    answer_alert(session, widgets, lumisk, UNREADABLE, quartered.name)
    named = lambda: [line for line in lumisk.output().splitlines() if str(quartered) in line]
    d.wait_until(named, "the log to say why the cut photo cannot be read")
    session.expect(len(session.entries(catalog)) == 2,
                   "the cut photo left the catalog: %s" % session.entries(catalog))
    session.expect("90" in rotation(), "the cut photo lost its turn: %s" % rotation())

    pdf = print_with_panel(session, server, TEMPLATE, catalog, window)
    widgets.wait(lumisk.pid, name=lambda n: LEFT_OUT in n,
                 what="the sheet saying the cut photo was left out")
    session.screenshot(session.artifacts / "left-out.png")
    session.expect(not alerts(widgets, lumisk, (ERROR_TITLE, UNREADABLE)),
                   "a second alert came with the sheet about the photo left out")
    session.expect(len(pdf_pages(session, pdf)) == 1, "the print with the cut photo has %d "
                   "pages, not the other photo's alone" % len(pdf_pages(session, pdf)))
    session.expect(d.near(page(pdf, 1).pixel(153, 198), OTHER_COLOUR),
                   "the one page printed does not show the other photo")
    session.expect(len(named()) == 1, "the log named the cut photo %d times:\n%s" % (
        len(named()), "\n".join(named())))
    widgets.click(widgets.wait(lumisk.pid, name="OK", role="push button",
                               what="the sheet's OK button"))
    d.wait_until(lambda: not widgets.find_all(lumisk.pid, name=lambda n: LEFT_OUT in n),
                 "the sheet to close")

    with another_program_in_front(session, window, widgets, lumisk):
        quartered.write_bytes(whole)
    d.wait_until(lambda: layout_shows(session, window, q.hues(0)),
                 "the layout panel to show the photo whole again, not why it could not be read")
    pdf = print_with_panel(session, server, TEMPLATE, catalog, window)
    pages = pdf_pages(session, pdf)
    session.expect(len(pages) == 2, "the print once the file is whole has %d pages, not 2" %
                   len(pages))
    picture = page(pdf, 1)
    # The cell is filled, cropping the turned photo's sides: each quarter's centre shows.
    box = photo_box(picture)
    d.check(box is not None, "the turned photo's page is blank")
    left, top, width, height = box
    wanted = {shown: q.hues(0)[was] for shown, was in TURNED_RIGHT.items()}
    problems = q.wrong_quarters(picture, wanted, lambda fx, fy: (int(left + fx * width),
                                                                 int(top + fy * height)))
    session.expect(not problems, "the photo once whole prints not turned to the right: " +
                   "; ".join(problems))

    # Cropped and captioned, then cut again: the layout panel shows why, with the caption.
    cell = caption_the_cropped_photo(session, widgets, lumisk, window, catalog, entry,
                                     quartered.name)
    with another_program_in_front(session, window, widgets, lumisk, alerting=True):
        quartered.write_bytes(whole[:2000])
    answer_alert(session, widgets, lumisk, UNREADABLE, quartered.name)
    d.wait_until(lambda: not cell_shows_why_and_caption(session, window, cell),
                 lambda: "the layout panel's cell to show the warning picture and the caption "
                         "of the cropped photo that cannot be read (it shows %s)" %
                         cell_shows_why_and_caption(session, window, cell))
    session.screenshot(session.artifacts / "cropped-cut.png")


if __name__ == "__main__":
    sys.exit(d.scenario("cut_photo", body))
