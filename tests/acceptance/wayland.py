"""Under Wayland: lumisk as a native Wayland client of weston, on a 1366 x 768
output whose desktop shell keeps the top 32 points for its panel.

Every window lumisk opens lies wholly within the output, below the panel: the
catalog window with its drawer and its status line, the Template Manager, a
sheet, the preferences, and a template window with its palettes, which the
compositor places (a Wayland client cannot place its windows). Printing to
disk writes its pictures.

A new template window is the active one, not one of its palettes, and takes
its keys: a rectangle drawn in it goes at Delete and comes back at Ctrl+Z
(as the screen shows); chosen from the catalog window's Window menu it is
the active one again, and Ctrl+W closes it, asking whether to save it.

The Template Manager, shown at a first launch and at a launch on a catalog
file, stands behind the catalog window wherever the compositor put the two, so
that the catalog window the user opened is whole; chosen from the Window menu,
it comes in front.

A Wayland client cannot read where its windows are, so the places are the
compositor's own account of its scene: weston's debug stream "scene-graph"
(offered with --debug) lists each window's rectangle on the output, and the
panel's, the windows of a layer from the front. A window that runs past the
output's edge or under the panel fails.

weston runs with its X11 backend, its output a window on a private Xvfb, and
not with its headless backend: a headless weston has no seat, so no window of
a client is ever activated there, and the palettes, which follow the active
window, and every window command would stay out of reach. lumisk itself is
given no X display. Keys and clicks reach weston through the Xvfb, as from a
keyboard and a mouse; keys go to a window once lumisk itself, as its
accessibility bus tells, takes the window for the active one.
"""
import re
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Atspi, Widgets, plain  # noqa: E402

SCREEN = "1366x768"
CATALOG = "— Photo Catalog"
MANAGER = "^Template Manager$"
EDITOR = "– Template"
# The desktop shell's configuration: its panel at the top (32 points high), no
# screen lock, no animations that move windows about while they are looked at;
# no key repeat, as a menu's keys are held down until the menu shows.
WESTON_INI = """[core]
shell=desktop-shell.so
idle-time=0

[shell]
panel-position=top
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none

[keyboard]
repeat-rate=0
"""
VIEW = re.compile(r"View \d+ \(role (?P<role>[^,]*), PID (?P<pid>\d+), surface ID (?P<id>\d+), "
                  r"(?P<what>.*), 0x[0-9a-f]+\):\n\s*position: \((?P<x1>-?\d+), (?P<y1>-?\d+)\) "
                  r"-> \((?P<x2>-?\d+), (?P<y2>-?\d+)\)")
CURSOR = re.compile(r"View \d+ \(role wl_pointer-cursor,[^\n]*\n\s*position: \((-?\d+), (-?\d+)\)")
OUTPUT = re.compile(r"Output \d+ \([^)]*\):\n\s*position: \((-?\d+), (-?\d+)\) -> "
                    r"\((-?\d+), (-?\d+)\)")


class Scene:
    """The compositor's windows as weston lists them: the output, the panels, the
    top-level windows (process, surface, title and rectangle) and the popups (process and
    rectangle), each rectangle (x, y, width, height) on the output, the windows from the
    front."""

    def __init__(self, text):
        found = OUTPUT.search(text)
        if not found:
            raise d.Failure("no output in weston's scene graph:\n" + text[:2000])
        x1, y1, x2, y2 = (int(n) for n in found.groups())
        self.output = (x1, y1, x2 - x1, y2 - y1)
        self.panels, self.windows, self.popups = [], [], []
        for view in VIEW.finditer(text):
            x1, y1, x2, y2 = (int(view.group(k)) for k in ("x1", "y1", "x2", "y2"))
            box = (x1, y1, x2 - x1, y2 - y1)
            what = view.group("what")
            if what.startswith("panel for output"):
                self.panels.append(box)
            elif view.group("role") == "xdg_toplevel":
                title = re.match(r"top-level window '(.*)' of ", what)
                self.windows.append((int(view.group("pid")), int(view.group("id")),
                                     title.group(1) if title else "", box))
            elif view.group("role") == "xdg_popup":
                self.popups.append((int(view.group("pid")), box))

    def work_area(self):
        """The output less the panels along its top or bottom edge."""
        x, y, width, height = self.output
        top, bottom = y, y + height
        for px, py, pw, ph in self.panels:
            if py <= top < py + ph:
                top = py + ph
            elif py < bottom <= py + ph:
                bottom = py
        return x, top, width, bottom - top


class WestonSession(d.Desktop):
    """A desktop session whose compositor is weston; lumisk starts as its Wayland client,
    without an X display."""

    def _start_window_manager(self):
        config = self.root / "weston.ini"
        config.write_text(WESTON_INI)
        width, height = SCREEN.split("x")
        socket = "wayland-lumisk"
        self.start("weston", ["weston", "--backend=x11-backend.so", "--use-pixman",
                              "--width=" + width, "--height=" + height, "--socket=" + socket,
                              "--config=" + str(config), "--idle-time=0", "--debug"])
        self.env["WAYLAND_DISPLAY"] = socket
        d.wait_until(lambda: self.scene_or_none() and self.scene_or_none().panels,
                     "weston and its panel")
        self._align_pointer(int(width), int(height))

    def _align_pointer(self, width, height):
        """weston's pointer where the X server's is. weston takes the pointer's place from
        the X server as the pointer enters its window; where it starts inside, weston
        follows its moves only, from wherever it had it, and a click would land off the
        mark. Moved to one corner and to the other, where weston holds it at the edges,
        the two agree."""
        for x, y in ((width - 1, height - 1), (0, 0), (width // 2, height // 2)):
            self.xdotool("mousemove", "--sync", x, y)

        def aligned():
            found = CURSOR.search(self.run(["weston-debug", "scene-graph"]))
            # The cursor's image lies a few points up and left of its hot spot.
            return found and all(0 <= want - int(at) <= 32 for want, at in zip(
                (width // 2, height // 2), found.groups()))
        d.wait_until(aligned, "weston's pointer where the X server's is")

    def program_env(self, extra=None):
        env = super().program_env(dict({"QT_QPA_PLATFORM": "wayland"}, **(extra or {})))
        env.pop("DISPLAY", None)
        return env

    def scene(self):
        return Scene(self.run(["weston-debug", "scene-graph"]))

    def scene_or_none(self):
        try:
            return self.scene()
        except (d.Failure, OSError):
            return None

    def toplevels(self, lumisk):
        """lumisk's top-level windows, from the front: (title, rectangle)."""
        return [(title, box) for pid, _, title, box in self.scene().windows if pid == lumisk.pid]

    def surfaces(self, lumisk):
        """The surfaces of lumisk's top-level windows: {surface: title}."""
        return {surface: title for pid, surface, title, _ in self.scene().windows
                if pid == lumisk.pid}

    def wait_toplevel(self, lumisk, pattern):
        """The rectangle of lumisk's window whose title matches, once it is shown."""
        def shown():
            return next((box for title, box in self.toplevels(lumisk)
                         if re.search(pattern, title)), None)
        return d.wait_until(shown, lambda: "a window titled /%s/ (windows: %s)" % (
            pattern, self.toplevels(lumisk)))

    def covering(self, lumisk, pattern, rect):
        """What lies over rect (x, y, width, height) of lumisk's window whose title matches:
        the title and rectangle of each window in front of it there, and of each popup."""
        scene = self.scene()
        front = []
        for pid, _, title, box in scene.windows:
            if pid == lumisk.pid and re.search(pattern, title):
                return [(t, b) for t, b in front if d.overlap(b, rect)] + [
                    ("a popup", b) for _, b in scene.popups if d.overlap(b, rect)]
            front.append((title, box))
        return [("(no window titled /%s/)" % pattern, None)]

    def titles(self):
        scene = self.scene_or_none()
        return [title for _, _, title, _ in scene.windows] if scene else []

    def screenshot(self, path=None):
        """The output as weston's screenshooter takes it."""
        with tempfile.TemporaryDirectory(dir=self.root) as folder:
            self.run(["weston-screenshooter"], cwd=folder)
            taken = next(Path(folder).glob("*.png"))
            if path:
                shutil.copy(taken, path)
            return d.Picture.of_file(taken)


def within(box, area):
    x, y, width, height = box
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + width <= ax + aw and y + height <= ay + ah


def check_all_within(session, lumisk, when):
    """Every window of lumisk's within the output, below its panel."""
    area = session.scene().work_area()

    def outside():
        return ["%r at %s" % (title, box) for title, box in session.toplevels(lumisk)
                if not within(box, area)]
    d.wait_until(lambda: not outside(), lambda: "%s: every window within %s; outside it: %s" % (
        when, area, "; ".join(outside())))


def check_manager_behind(session, lumisk, catalog, when):
    """The Template Manager and the catalog window whose title matches catalog, once both are
    shown: where the two overlap, the Template Manager stands behind."""
    session.wait_toplevel(lumisk, catalog)
    session.wait_toplevel(lumisk, MANAGER)
    shown = session.toplevels(lumisk)
    titles = [title for title, _ in shown]
    front = next(i for i, title in enumerate(titles) if re.search(catalog, title))
    manager = next(i for i, title in enumerate(titles) if re.search(MANAGER, title))
    if manager < front and d.overlap(shown[manager][1], shown[front][1]):
        session.expect(False, "%s: the Template Manager over the catalog window (windows from "
                              "the front: %s)" % (when, shown))
        session.screenshot(session.artifacts / ("%s.png" % re.sub(r"\W+", "-", when)))


def active_in_program(widgets, lumisk):
    """The titles of the windows lumisk itself takes for active, as its accessibility bus
    tells: the compositor's focus reaches the program some time after the compositor
    raised the window, and keys typed before that miss the window's shortcuts."""
    app = widgets.application(lumisk.pid)
    titles = []
    for window in app.children() if app else []:
        try:
            if window.states().contains(Atspi.StateType.ACTIVE):
                titles.append(plain(window.name))
        except Exception:  # a window closed while asked
            continue
    return titles


def activate(session, widgets, lumisk, pattern):
    """The window of lumisk's titled pattern made the active one by a click on its title
    bar where no window above it covers the bar, as a user makes sure of it before typing;
    asked again while another window comes in front (a sheet closing, say). weston raises
    the window it activates: the active window is the first the scene lists, and then the
    one the program takes for active."""
    clicked = []

    def active():
        shown = session.toplevels(lumisk)
        if clicked and shown and re.search(pattern, shown[0][0]):
            return any(re.search(pattern, title) for title in active_in_program(widgets, lumisk))
        index = next((i for i, (title, _) in enumerate(shown) if re.search(pattern, title)),
                     None)
        if index is None:
            return False
        x, y, width, _ = shown[index][1]
        # Clear of the window's icon and of its buttons at the bar's right end.
        spot = next(((px, y + 12) for px in range(x + 40, x + width - 120, 20)
                     if not any(d.overlap(box, (px, y + 12, 1, 1)) for _, box in shown[:index])),
                    None)
        if spot:
            session.click(*spot)
            clicked.append(spot)
        return False
    d.wait_until(active, "the window titled /%s/ active (windows: %s)" % (
        pattern, session.toplevels(lumisk)), interval=0.5)


def choose(session, widgets, lumisk, menu, item):
    """The menu opened by its keys, and its item chosen by its letter (or what item gives,
    asked once the menu is shown) once the menu is shown: a letter typed while the menu is
    still on its way goes to the window. The keys are held down until the menu shows, as a
    user holds them: weston lets a menu take the keyboard only with the serial of the last
    key event it sent, and a key let go before a busy lumisk asks for the menu closes it as
    it opens. Keys the compositor lost on a busy machine are pressed again once, as a user
    would, and told."""
    def shown():
        return any(pid == lumisk.pid for pid, _ in session.scene().popups)

    def held(seconds=None):
        """Whether the menu showed while the keys were held: for a while, or until it does."""
        session.xdotool("keydown", menu)
        try:
            if seconds is None:
                return d.wait_until(shown, "the menu opened by %s shown" % menu, interval=0.2)
            return d.wait_until_or_none(shown, seconds, interval=0.2)
        finally:
            session.xdotool("keyup", *reversed(menu.split("+")))
    if not held(10):
        print("no menu 10 s after %s (active in the program: %s); pressed again" % (
            menu, active_in_program(widgets, lumisk)), flush=True)
        held()
    session.key(item() if callable(item) else item)


def binding(widgets, lumisk, name):
    """The key binding ("Alt+T") of a shown menu item whose name matches, as the program
    tells it; the title of a menu of a bar is a menu item too."""
    def found():
        for widget in widgets.find_all(lumisk.pid, name=lambda n: re.search(name, n),
                                       role="menu item"):
            try:
                action = widget.node.get_action_iface()
                keys = action.get_key_binding(0) if action and action.get_n_actions() else ""
            except Exception:  # an item made anew as its menu opened
                continue
            if keys.startswith("Alt+"):
                return keys
        return None
    return d.wait_until(found, "the key of the menu item /%s/" % name)


def item_letter(widgets, lumisk, name):
    """The letter that chooses the item of the open menu whose name matches."""
    return lambda: binding(widgets, lumisk, name)[len("Alt+"):]


# Where a rectangle is drawn in the template window, by the part of the window its middle
# lies at: the first of these places that no other window covers.
DRAWING_PLACES = [(0.5, 0.5), (0.35, 0.5), (0.65, 0.5), (0.5, 0.35), (0.5, 0.65)]


def rectangle(box):
    x0, y0, x1, y1 = box
    return x0, y0, x1 - x0, y1 - y0


def clear_box(session, lumisk):
    """A box (x0, y0, x1, y1) of 180 x 120 in the template window that nothing covers; None
    while every place is covered."""
    x, y, width, height = session.wait_toplevel(lumisk, EDITOR)
    for fx, fy in DRAWING_PLACES:
        cx, cy = x + int(width * fx), y + int(height * fy)
        box = (cx - 90, cy - 60, cx + 90, cy + 60)
        if not session.covering(lumisk, EDITOR, rectangle(box)):
            return box
    return None


def drawn(session, lumisk, box, shown):
    """Whether the left edge of a rectangle drawn in box (x0, y0, x1, y1) shows on the screen
    (many dark points there) as shown says, while no other window covers the box."""
    x0, y0, x1, y1 = box
    if session.covering(lumisk, EDITOR, rectangle(box)):
        return False
    picture = session.screenshot()
    if session.covering(lumisk, EDITOR, rectangle(box)):
        return False
    dark = sum(1 for x in range(x0 - 3, x0 + 4) for y in range(y0 + 15, y1 - 15)
               if sum(picture.pixel(x, y)) < 300)
    return (dark > 20) == shown


def editor_keys(session, widgets, lumisk):
    """A new template window is the active one and takes its keys: a rectangle drawn in it,
    Delete takes it away and Ctrl+Z brings it back; chosen from the Window menu of the
    catalog window it is the active one again, and Ctrl+W closes it, asking to save."""
    def editor_active(what):
        d.wait_until(lambda: any(re.search(EDITOR, title)
                                 for title in active_in_program(widgets, lumisk)),
                     lambda: "%s (active in the program: %s; windows from the front: %s)" % (
                         what, active_in_program(widgets, lumisk), session.toplevels(lumisk)))

    editor_active("the new template window active")
    choose(session, widgets, lumisk, binding(widgets, lumisk, "^Tools$").lower(),
           item_letter(widgets, lumisk, "^Rectangle$"))
    box = d.wait_until(lambda: clear_box(session, lumisk),
                       lambda: "a part of the template window that no other window covers "
                               "(windows from the front: %s)" % session.toplevels(lumisk))
    session.drag(box[:2], box[2:])
    for keys, shown, what in ((None, True, "the rectangle drawn"),
                              ("Delete", False, "the rectangle taken away by Delete"),
                              ("ctrl+z", True, "the rectangle back at Ctrl+Z")):
        if keys:
            session.key(keys)
        d.wait_until(lambda: drawn(session, lumisk, box, shown),
                     lambda: "%s (active in the program: %s)" % (
                         what, active_in_program(widgets, lumisk)))

    activate(session, widgets, lumisk, CATALOG)
    choose(session, widgets, lumisk, "alt+w", item_letter(widgets, lumisk, EDITOR))
    editor_active("the template window active, chosen from the Window menu")
    before = session.surfaces(lumisk)
    session.key("ctrl+w")
    question = d.wait_until(lambda: [t for s, t in session.surfaces(lumisk).items()
                                     if s not in before and t.startswith("Do you want to save")],
                            "the question whether to save the template")
    session.key("alt+d")
    d.wait_until(lambda: not any(re.search(EDITOR, t) for t, _ in session.toplevels(lumisk)),
                 "the template window closed by Don't Save after %r" % question[0])


def opens(session, lumisk, what, keys, close=None):
    """Keys typed into the active window open a window of lumisk's; every window then lies
    within the output; close (keys) closes it again."""
    before = session.surfaces(lumisk)
    session.key(keys)
    opened = d.wait_until(lambda: set(session.surfaces(lumisk)) - set(before),
                          "a window for %s" % what)
    check_all_within(session, lumisk, what)
    if close:
        session.key(close)
        d.wait_until(lambda: not opened & set(session.surfaces(lumisk)),
                     "the window of %s closed" % what)


def body(session, args):
    widgets = Widgets(session)
    lumisk = session.launch(env=ENVIRONMENT)
    check_manager_behind(session, lumisk, CATALOG, "the first launch")
    check_all_within(session, lumisk, "the launch")
    area = session.scene().work_area()
    session.expect(area[1] > session.scene().output[1],
                   "no panel at the top of the output: the work area is %s" % (area,))
    # Chosen from the Window menu of the catalog window, the Template Manager comes in front.
    activate(session, widgets, lumisk, CATALOG)
    choose(session, widgets, lumisk, "alt+w", "t")
    d.wait_until(lambda: re.search(MANAGER, session.toplevels(lumisk)[0][0]),
                 lambda: "the Template Manager chosen from the menu in front (windows from the "
                         "front: %s)" % session.toplevels(lumisk))
    check_all_within(session, lumisk, "the Template Manager chosen")

    # Printed to disk, from the catalog the photos were handed to.
    photos = [d.make_photo(session.home / ("photo-%d.jpg" % n), 1200, 900, colour)
              for n, colour in enumerate(("#c04040", "#4040c0"))]
    catalog_object = session.hand_over_photos(photos)
    folder = session.home / "printed"
    folder.mkdir()
    session.gdbus_call(catalog_object, "com.varnsoft.Lumisk.Catalog.PrintToDisk",
                       "{'Path': <'%s'>, 'Format': <'PNG'>, 'Resolution': <72.0>, "
                       "'BaseName': <'wayland'>}" % folder, check=False)

    def printed():
        files = sorted(folder.glob("wayland_*.png"))
        read, wrong = d.read_images(files) if len(files) == len(photos) else ({}, {})
        return len(read) == len(photos) and not wrong
    d.wait_until(printed, "%d pictures printed to disk (there: %s)" % (
        len(photos), sorted(p.name for p in folder.iterdir())))
    check_all_within(session, lumisk, "printing to disk")

    # A sheet, the preferences, and a template window with its palettes.
    activate(session, widgets, lumisk, CATALOG)
    opens(session, lumisk, "the Save sheet", "ctrl+shift+s", close="Escape")
    # The sheet gone, its window is active again in the program some time later.
    activate(session, widgets, lumisk, CATALOG)
    opens(session, lumisk, "the preferences", "ctrl+comma", close="ctrl+w")
    activate(session, widgets, lumisk, CATALOG)
    opens(session, lumisk, "a template window", "ctrl+shift+n")
    session.wait_toplevel(lumisk, "– Template")
    for palette in ("^Tools$", "^Inspector$", "^Geometry$"):
        session.wait_toplevel(lumisk, palette)
    check_all_within(session, lumisk, "the template window's palettes")
    editor_keys(session, widgets, lumisk)

    # Saved, the catalog opened at the next launch: the Template Manager, left open,
    # behind its window.
    saved = session.home / "Wayland.lumisk"
    activate(session, widgets, lumisk, CATALOG)
    session.key("ctrl+s")
    session.wait_toplevel(lumisk, "^Save")
    session.key("ctrl+a")
    session.type(str(saved))
    session.key("Return")
    d.wait_until(saved.exists, "the catalog saved as %s" % saved.name)
    session.key("ctrl+q")
    lumisk.wait_exit("Ctrl+Q")
    lumisk = session.launch(saved, env=ENVIRONMENT)
    check_manager_behind(session, lumisk, "^%s %s" % (re.escape(saved.name), CATALOG),
                         "a launch on the catalog file")
    session.screenshot(session.artifacts / "last.png")


if __name__ == "__main__":
    sys.exit(d.scenario("wayland", body, screen=SCREEN + "x24", session=WestonSession))
