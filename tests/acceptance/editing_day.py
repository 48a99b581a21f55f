"""A day of editing: five photos laid out four to a page, one cropped, one
turned, one captioned and one enhanced, each change undone and redone in the
mode it was made in, printed to disk, saved, and printed again after a restart.

Every photo is cut into four quarters of colours of its own, so a printed cell
shows which photo it holds, which way up, and which part of it. Each file of a
print to disk is one cell's print area: the checks read the colours at the
middle of each quarter of the cell, the crop's quarter filling the cropped
cell, the quarters turned with the turned photo, the balloon of the caption
where it was drawn, and the enhanced photo lighter in the same colours.
"""
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
import quarters as q  # noqa: E402
from template_file import Template  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
ENTRY_INTERFACE = "com.varnsoft.Lumisk.CatalogEntry"
PROPERTIES = "org.freedesktop.DBus.Properties"
TEMPLATE = "lumisk.template.four-up-letter"
PHOTOS = 5
# The photos' parts the user works on, as fractions of the photo shown (x to
# the right, y down): the crop lies in the top right quarter, and so does the
# caption of another photo.
CROP = (0.55, 0.06, 0.94, 0.44)
CAPTION = (0.56, 0.08, 0.93, 0.40)
BRIGHTNESS = 40
CROPPED, TURNED, CAPTIONED, ENHANCED = 0, 1, 2, 3


def light(colour):
    return min(colour) >= 215


def dark(colour):
    return max(colour) <= 110


class Session:
    """The running lumisk, its catalog window and what the scenario knows of it."""

    def __init__(self, desktop, widgets):
        self.desktop, self.widgets = desktop, widgets
        self.lumisk = self.window = self.frame = self.catalog = None
        self.serials = []

    def start(self):
        self.lumisk = self.desktop.launch(env=ENVIRONMENT)
        self.window = self.desktop.wait_window("— Photo Catalog")

    def attach(self, window, photos=PHOTOS):
        """The front catalog window and its scripting object, once it holds the photos."""
        self.window = window
        self.window.activate()
        self.frame = self.widgets.window(self.lumisk.pid, window.title.rstrip("*"))
        self.catalog = self.desktop.front_catalog()

        def all_photos():
            serials = self.desktop.entries(self.catalog)
            return serials if len(serials) == photos else None
        self.serials = d.wait_until(all_photos, "the catalog's %d photos" % photos)

    def menu(self, *path):
        self.window.activate()
        self.widgets.choose_menu(self.lumisk.pid, self.frame, list(path))

    def key(self, *keys):
        self.window.key(*keys)

    def select(self, photo):
        self.desktop.gdbus_call(self.catalog, PROPERTIES + ".Set", CATALOG_INTERFACE,
                                "PhotoSelection", "<[%d]>" % photo)

    def entry(self, photo, name):
        out = self.desktop.gdbus_call("%s/entry/%d" % (self.catalog, self.serials[photo]),
                                      PROPERTIES + ".Get", ENTRY_INTERFACE, name)
        return re.search(r"<(.*)>", out).group(1).strip("'")

    def shown_photo(self, photo):
        """The screen rectangle (x, y, width, height) where the photograph panel shows
        the photo, once it shows it."""
        return d.wait_until(lambda: self.find_photo(photo),
                            lambda: "photo %d in the photograph panel (it shows %s)" % (
                                photo, self.panel_shows()))

    def panel_photo(self):
        """The photo the photograph panel says it shows: (its file name, its rectangle on the
        screen); None while it shows none."""
        for widget in self.widgets.find_all(self.lumisk.pid, role="image", within=self.frame):
            try:
                return widget.name, widget.extents()
            except Exception:  # the panel changed its photo meanwhile
                continue
        return None

    def panel_shows(self):
        shown = self.panel_photo()
        if not shown:
            return "no photo"
        name, rect = shown
        return "%s at %s, covered by %s" % (name, rect, self.desktop.covering(self.window, rect))

    def find_photo(self, photo):
        """The screen rectangle where the photograph panel shows the photo now, or None:
        where the panel says it draws it, once nothing covers it there and the photo's
        quarters show there, which tell it from the photo before, still drawn for a moment
        after a selection, sharing three of its colours. The top right one is left out, as a
        crop or a caption may cover it."""
        shown = self.panel_photo()
        if not shown or shown[0] != "photo-%d.jpg" % photo:
            return None
        x, y, w, h = rect = shown[1]
        picture = self.desktop.shown(self.window, rect)
        if picture is None:
            return None
        for k in (q.TL, q.BR, q.BL):
            colour = picture.pixel(int(x + q.CENTRES[k][0] * w), int(y + q.CENTRES[k][1] * h))
            if not q.same_hue(colour, q.hues(photo)[k]):
                return None
        return rect

    def drag_over(self, frame, part):
        x, y, w, h = frame
        self.desktop.wait_uncovered(self.window, frame, "the photo")
        self.desktop.drag((int(x + part[0] * w), int(y + part[1] * h)),
                          (int(x + part[2] * w), int(y + part[3] * h)))

    def balloon_shown(self, frame):
        """Whether the photograph panel shows a caption's light balloon where it was drawn."""
        x, y, w, h = frame
        picture = self.desktop.wait_shown(self.window, frame, "the photo")
        box = inner(CAPTION, 0.2)
        counts = picture.histogram(int(x + box[0] * w), int(y + box[1] * h),
                                   int((box[2] - box[0]) * w), int((box[3] - box[1]) * h))
        total = sum(counts.values())
        return total > 0 and sum(n for c, n in counts.items() if light(c)) >= 0.4 * total


def inner(part, margin):
    """The part shrunk by a margin (a fraction of its size) on every side."""
    x0, y0, x1, y1 = part
    dx, dy = (x1 - x0) * margin, (y1 - y0) * margin
    return x0 + dx, y0 + dy, x1 - dx, y1 - dy


def edit_and_take_back(session, desktop):
    """The four edits, each undone and redone in the mode it was made in; the
    scripting properties and the photograph panel follow every step."""
    s = session
    none = "{{0, 0}, {0, 0}}"

    s.select(CROPPED)
    frame = s.shown_photo(CROPPED)
    s.menu("Photos", "Crop")
    s.drag_over(frame, CROP)
    crop = d.wait_until(lambda: s.entry(CROPPED, "Crop") != none and s.entry(CROPPED, "Crop"),
                        "the crop stored")
    numbers = [float(n) for n in re.findall(r"-?[\d.]+", crop)]
    w, h = q.SIZE
    # The crop lies in the top right quarter (the stored crop counts y upward).
    d.check(numbers[0] >= w / 2 and numbers[1] >= h / 2 and numbers[0] + numbers[2] <= w and
            numbers[1] + numbers[3] <= h, "the crop %s is not in the top right quarter" % crop)
    s.menu("Photos", "Crop")

    s.select(TURNED)
    s.menu("Photos", "Rotate Right")
    d.wait_until(lambda: s.entry(TURNED, "Rotation") == "90", "the photo turned")

    s.select(CAPTIONED)
    frame = s.shown_photo(CAPTIONED)
    s.menu("Photos", "Captions")
    s.drag_over(frame, CAPTION)
    d.wait_until(lambda: s.balloon_shown(frame), "the new caption's balloon")
    s.menu("Photos", "Captions")

    s.select(ENHANCED)
    desktop.gdbus_call(s.catalog, CATALOG_INTERFACE + ".Enhance",
                       "{'Brightness': <%d.0>}" % BRIGHTNESS)
    d.wait_until(lambda: s.entry(ENHANCED, "Brightness") == str(BRIGHTNESS),
                 "the photo enhanced")

    # Undone, last first: outside any mode, in caption mode, outside, in crop mode.
    s.key("ctrl+z")
    d.wait_until(lambda: s.entry(ENHANCED, "Brightness") == "0", "Undo of the enhancement")
    s.select(CAPTIONED)
    frame = s.shown_photo(CAPTIONED)
    s.menu("Photos", "Captions")
    s.key("ctrl+z")
    d.wait_until(lambda: s.find_photo(CAPTIONED) and not s.balloon_shown(frame),
                 "Undo of the caption, in caption mode")
    s.menu("Photos", "Captions")
    s.select(TURNED)
    s.key("ctrl+z")
    d.wait_until(lambda: s.entry(TURNED, "Rotation") == "0", "Undo of the turn")
    s.select(CROPPED)
    s.menu("Photos", "Crop")
    s.key("ctrl+z")
    d.wait_until(lambda: s.entry(CROPPED, "Crop") == none, "Undo of the crop, in crop mode")
    for photo, name, unchanged in ((TURNED, "Rotation", "0"), (ENHANCED, "Brightness", "0")):
        desktop.expect(s.entry(photo, name) == unchanged, "after every Undo photo %d's %s is %s" % (
            photo, name, s.entry(photo, name)))

    # Redone, first first, each in its mode again.
    s.key("ctrl+shift+z")
    d.wait_until(lambda: s.entry(CROPPED, "Crop") == crop, "Redo of the crop, in crop mode")
    s.menu("Photos", "Crop")
    s.select(TURNED)
    s.key("ctrl+shift+z")
    d.wait_until(lambda: s.entry(TURNED, "Rotation") == "90", "Redo of the turn")
    s.select(CAPTIONED)
    frame = s.shown_photo(CAPTIONED)
    s.menu("Photos", "Captions")
    s.key("ctrl+shift+z")
    d.wait_until(lambda: s.balloon_shown(frame), "Redo of the caption, in caption mode")
    s.menu("Photos", "Captions")
    s.select(ENHANCED)
    s.key("ctrl+shift+z")
    d.wait_until(lambda: s.entry(ENHANCED, "Brightness") == str(BRIGHTNESS),
                 "Redo of the enhancement")


def print_to_disk(session, desktop, folder, expected):
    """The layout printed to disk by scripting; the files once all are there."""
    folder.mkdir()
    desktop.gdbus_call(session.catalog, CATALOG_INTERFACE + ".PrintToDisk",
                       "{'Path': <'%s'>, 'Format': <'PNG'>, 'Resolution': <72.0>, "
                       "'BaseName': <'day'>}" % folder, check=False)

    def written():
        files = sorted(folder.glob("day_*.png"))
        if len(files) != expected:
            return None
        try:
            return [(f, d.Picture.of_file(f)) for f in files]
        except subprocess.CalledProcessError:  # still being written
            return None
    return d.wait_until(written, "%d files printed to disk in %s (there: %s)" % (
        expected, folder, sorted(p.name for p in folder.iterdir())))


def cells_of_files(template):
    """(print area, cell, photo) for each file of a print to disk, in file order:
    page by page, each print area that holds a photo."""
    cells = template.photo_cells()
    order = []
    for page in range((PHOTOS + len(cells) - 1) // len(cells)):
        for area in template.areas_holding_photos():
            index, cell = next((i, c) for i, c in enumerate(cells) if area.contains(
                c.left + c.width / 2, c.bottom + c.height / 2))
            photo = page * len(cells) + index
            if photo < PHOTOS:
                order.append((area, cell, photo))
    return order


def problems_in_cell(picture, area, cell, photo):
    """What the file shows wrong in the photo's cell; empty when it shows the photo
    as edited."""
    def point(fx, fy):
        return q.cell_point(picture, cell, area.left, area.top, area.width, area.height, fx, fy)

    hues = q.hues(photo)
    wanted = dict(enumerate(hues))
    if photo == CROPPED:
        wanted = {quarter: hues[q.TR] for quarter in wanted}
    elif photo == TURNED:
        # A quarter turn to the right: the left edge comes to the top.
        wanted = {q.TL: hues[q.BL], q.TR: hues[q.TL], q.BR: hues[q.TR], q.BL: hues[q.BR]}
    elif photo == CAPTIONED:
        del wanted[q.TR]
    problems = q.wrong_quarters(picture, wanted, point)
    for quarter, hue in wanted.items() if photo == ENHANCED else ():
        shown = picture.pixel(*point(*q.CENTRES[quarter]))
        if sum(shown) < sum(q.rgb(hue)) + 40:
            problems.append("the %s quarter shows %s, no lighter than the photo's %s" % (
                q.NAMES[quarter], shown, q.rgb(hue)))
    if photo == CAPTIONED:
        box = inner(CAPTION, 0.2)
        (x0, y0), (x1, y1) = point(box[0], box[1]), point(box[2], box[3])
        counts = picture.histogram(x0, y0, x1 - x0, y1 - y0)
        total = sum(counts.values())
        balloon = sum(n for c, n in counts.items() if light(c))
        text = sum(n for c, n in counts.items() if dark(c))
        if not total or balloon < 0.4 * total or text < 0.003 * total:
            problems.append("the caption's place shows %d light and %d dark of %d pixels, "
                            "not a balloon with its text" % (balloon, text, total))
    return problems


def check_print(desktop, files, template, label):
    order = cells_of_files(template)
    problems = []
    for (path, picture), (area, cell, photo) in zip(files, order):
        problems += ["%s (photo %d): %s" % (path.name, photo, p)
                     for p in problems_in_cell(picture, area, cell, photo)]
    desktop.expect(not problems, "%s: %d problem(s): %s" % (label, len(problems),
                                                           "; ".join(problems[:4])))


def body(desktop, args):
    widgets = Widgets(desktop)
    template = next(t for t in (Template(p) for p in (
        desktop.build / "share/lumisk/Templates").glob("*.vyxTemplate"))
        if t.document_id == TEMPLATE)
    expected_files = len(cells_of_files(template))
    photos = [q.make_photo(desktop.home / ("photo-%d.jpg" % i), i) for i in range(PHOTOS)]
    saved = desktop.home / "Day.lumisk"

    session = Session(desktop, widgets)
    session.start()
    desktop.expect(desktop.hand_over(*photos) == 0, "the photos were not handed over")
    session.attach(session.window)
    # Four to a page, in the catalog's order.
    desktop.gdbus_call(session.catalog, PROPERTIES + ".Set", CATALOG_INTERFACE,
                       "LayoutArrangement", "<1.0>")
    desktop.gdbus_call(session.catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % TEMPLATE)
    session.window.key("ctrl+1")

    edit_and_take_back(session, desktop)
    files = print_to_disk(session, desktop, desktop.artifacts / "printed", expected_files)
    check_print(desktop, files, template, "printed after the edits")

    desktop.save_as(session.window, saved)
    desktop.quit(session.window, session.lumisk)

    session.start()
    session.attach(desktop.open_catalog(session.window, saved))
    files = print_to_disk(session, desktop, desktop.artifacts / "reopened", expected_files)
    check_print(desktop, files, template, "printed after reopening")
    desktop.quit(session.window, session.lumisk)


if __name__ == "__main__":
    sys.exit(d.scenario("editing_day", body))
