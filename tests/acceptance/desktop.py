"""A private desktop session for running the real lumisk binary as a user does.

Every piece (X server, window manager, session bus, print server, mail server,
lumisk itself) is started here, by process id, and ended here, also when a
check fails or the scenario runs out of time. Nothing is shared with the
machine's own session: HOME, the XDG folders, the display, the bus and the
print server are all private to one scenario.

Checks wait for a condition, and tools and processes run to their end, however
long a busy machine takes: the scenario's budget is the one bound, and when it
runs out the scenario fails saying what it was waiting for. Nothing sleeps a
fixed time.
"""
import collections
import contextlib
import ctypes
import fcntl
import html
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

# The scenario's whole budget; ctest's TIMEOUT is set above it so that the
# harness always gets to end what it started and to keep its evidence.
SCENARIO_SECONDS = int(os.environ.get("LUMISK_ACCEPTANCE_SECONDS", "240"))
# What the harness gives itself, past the budget, to keep the evidence of a failure.
EVIDENCE_SECONDS = 60
# Titles (shell patterns, comma-separated) of windows the window manager puts in the middle
# of the screen, above the others, wherever the program asks: a run that proves a scenario
# holds wherever windows land.
WINDOWS_OVER = [t for t in os.environ.get("LUMISK_ACCEPTANCE_WINDOWS_OVER", "").split(",") if t]

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_harness():
    """Children end when the harness does, even when it is killed outright. Each is a session
    of its own, as a desktop starts its programs: the scheduler shares the processor between
    sessions first, so a program's low-priority work threads compete with its own main thread,
    not with every process of every scenario that ctest runs beside it."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    os.setsid()


# The exit status of a scenario that could not run here; ctest shows it skipped.
SKIPPED = 77


class Failure(AssertionError):
    pass


class OutOfTime(BaseException):
    """The scenario's budget ran out: raised wherever it is, and caught by no check that
    goes on after a failure, so that the harness ends the scenario."""


class Skip(Exception):
    pass


@contextlib.contextmanager
def waiting_for(what):
    """Names what the block waits for when the scenario runs out of time in it; what may
    be a function that tells it then."""
    try:
        yield
    except OutOfTime as out:
        raise OutOfTime("%s, waiting for %s" % (out, what() if callable(what) else what)) \
            from None


def wait_until(condition, what, interval=0.05):
    """condition's first true value, polled for as long as it takes; what it waits for is
    named if the scenario runs out of time meanwhile (see waiting_for)."""
    with waiting_for(what):
        while True:
            value = condition()
            if value:
                return value
            time.sleep(interval)


def wait_until_or_none(condition, seconds, interval=0.05):
    """condition's first true value, polled for a while; None otherwise, for a step that
    is tried again."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value or None
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise Failure(message)


class Picture:
    """Pixels of a screenshot or image file, read through ImageMagick as PPM."""

    def __init__(self, data):
        magic, width, height, depth, pixels = self._parse(data)
        if magic != b"P6" or depth != 255:
            raise ValueError("not an 8-bit PPM")
        self.width, self.height, self._pixels = width, height, pixels

    @staticmethod
    def _parse(data):
        fields, position = [], 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position)
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        position += 1
        return fields[0], int(fields[1]), int(fields[2]), int(fields[3]), data[position:]

    @classmethod
    def of_file(cls, path, page=None):
        source = str(path) if page is None else "%s[%d]" % (path, page)
        data = subprocess.run(["convert", source, "-depth", "8", "ppm:-"], check=True,
                              capture_output=True).stdout
        return cls(data)

    def pixel(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self._pixels[offset:offset + 3])

    def histogram(self, x, y, width, height):
        """How many pixels of each colour a rectangle holds."""
        counts = collections.Counter()
        left, right = max(0, x), min(self.width, x + width)
        for row in range(max(0, y), min(self.height, y + height)):
            start = 3 * (row * self.width + left)
            line = self._pixels[start:start + 3 * (right - left)]
            counts.update(zip(line[0::3], line[1::3], line[2::3]))
        return counts


def near(color, wanted, tolerance=60):
    return all(abs(a - b) <= tolerance for a, b in zip(color, wanted))


def overlap(a, b):
    """Whether two rectangles (x, y, width, height) share a point."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def aside(box, rect, screen):
    """Where a frame at box goes clear of rect: beside it on the screen where there is room,
    else mostly past an edge of the screen."""
    x, y, width, height = box
    rx, ry, rw, rh = rect
    for place in ((rx + rw, y), (rx - width, y), (x, ry + rh), (x, ry - height)):
        if 0 <= place[0] <= screen[0] - width and 0 <= place[1] <= screen[1] - height:
            return place
    past = ((screen[0] - 8, y), (8 - width, y), (x, screen[1] - 8), (x, 8 - height))
    return next((p for p in past if not overlap(p + (width, height), rect)), past[0])


class Window:
    def __init__(self, desktop, wid):
        self.desktop, self.id = desktop, wid

    @property
    def title(self):
        return self.desktop.xdotool("getwindowname", self.id).strip()

    def geometry(self):
        """(x, y, width, height) of the window's contents on the screen."""
        out = self.desktop.run(["xwininfo", "-id", self.id])
        value = lambda label: int(re.search(label + r":\s*(-?\d+)", out).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height"))

    def frame(self):
        """(x, y, width, height) of the window with the frame the window manager put around it."""
        x, y, width, height = self.geometry()
        out = self.desktop.run(["xprop", "-id", self.id, "_NET_FRAME_EXTENTS"], check=False)
        found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        left, right, top, bottom = (int(n) for n in found.groups()) if found else (0, 0, 0, 0)
        return x - left, y - top, width + left + right, height + top + bottom

    def pid(self):
        """The process that shows the window, as it says; None when it does not."""
        out = self.desktop.run(["xprop", "-id", self.id, "_NET_WM_PID"], check=False)
        found = re.search(r"=\s*(\d+)", out)
        return int(found.group(1)) if found else None

    def move(self, x, y, width=None, height=None):
        """Places the window's contents at (x, y), as a program asks the window manager,
        and sizes them when given."""
        if width and height:
            self.desktop.xdotool("windowsize", "--sync", self.id, width, height, check=False)
        self.desktop.xdotool("windowmove", "--sync", self.id, x, y, check=False)

    def activate(self):
        """Raises and focuses the window; asked again while a window that opens
        meanwhile (a new template's editor, say) takes the focus away."""
        def active():
            if self.desktop.active_window_id() == self.id:
                return True
            self.desktop.xdotool("windowactivate", "--sync", self.id, check=False)
            return self.desktop.active_window_id() == self.id
        wait_until(active, "window %r to become active" % self.title, interval=0.2)

    def key(self, *keys):
        """Keys typed into this window, as from the keyboard."""
        self.activate()
        self.desktop.xdotool("key", "--clearmodifiers", *keys)


class Lumisk:
    """One running lumisk process, with its output kept in a file."""

    def __init__(self, desktop, process, log):
        self.desktop, self.process, self.log = desktop, process, log

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, why):
        """The exit status, once lumisk has ended after why."""
        with waiting_for("lumisk (pid %d) to end after %s" % (self.pid, why)):
            return self.process.wait()

    def output(self):
        try:
            return Path(self.log).read_text(errors="replace")
        except OSError:
            return ""


class Desktop:
    """The session of one scenario; use it as a context manager."""

    def __init__(self, name, build_dir, screen="1280x1024x24", panels=None):
        self.name = name
        self.build = Path(build_dir).resolve()
        self.lumisk_binary = self.build / "bin" / "lumisk"
        self.screen = screen
        # The room the window manager keeps free at each edge, as panels would:
        # {"top": 32, "bottom": 24}; none by default.
        self.panels = dict(panels or {})
        # Each run keeps its evidence in a folder of its own, so that two runs of
        # one scenario at once do not wreck each other's.
        self.runs = self.build / "tests" / "acceptance" / name
        self.artifacts = None
        self._processes = []  # (what, Popen), in start order
        self._lumisks = []
        self._cleanups = []
        self.env = None
        self.root = None
        self.failures = []

    # -- set-up and end --------------------------------------------------------------

    def __enter__(self):
        self.runs.mkdir(parents=True, exist_ok=True)
        self.artifacts = Path(tempfile.mkdtemp(prefix="run-", dir=self.runs))
        # Filters of a private print server run as lp and must reach its folder.
        self.root = Path(tempfile.mkdtemp(prefix="lumisk-acceptance-"))
        os.chmod(self.root, 0o755)
        self.home = self.root / "home"
        runtime = self.root / "runtime"
        for folder in (self.home, runtime, self.home / ".config", self.home / ".local/share",
                       self.home / ".cache", self.home / "Desktop", self.root / "tmp"):
            folder.mkdir(parents=True, exist_ok=True)
        os.chmod(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "XDG_", "DBUS_", "CUPS_", "LUMISK_"))}
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(runtime),
            "TMPDIR": str(self.root / "tmp"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            # No print server of the machine's: one of ours, or none.
            "CUPS_SERVER": str(self.root / "no-print-server.sock"),
        })
        self.env = env
        self._start_display()
        self._start_window_manager()
        self._start_bus()
        return self

    def __exit__(self, kind, value, tb):
        self.close()
        return False

    def close(self):
        for cleanup in reversed(self._cleanups):
            try:
                cleanup()
            except Exception:  # the rest must still be ended
                traceback.print_exc()
        self._cleanups.clear()
        for what, process in reversed(self._processes):
            self._end(process)
        self._processes.clear()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None

    @staticmethod
    def _end(process, seconds=5):
        if process.poll() is not None:
            return
        try:
            os.kill(process.pid, signal.SIGTERM)
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass

    def start(self, what, argv, **kwargs):
        """A helper process of the session, ended by close()."""
        kwargs.setdefault("env", self.env)
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        if "stdout" not in kwargs:
            log = open(self.artifacts / (what + ".log"), "wb")
            kwargs["stdout"] = log
            kwargs["stderr"] = subprocess.STDOUT
        process = subprocess.Popen(argv, preexec_fn=_die_with_harness, **kwargs)
        self._processes.append((what, process))
        return process

    def keep_evidence(self, failed):
        """A passed or skipped run's folder goes; a failed one's becomes the scenario's
        last-failure, and the failed run it replaces goes."""
        if not failed:
            shutil.rmtree(self.artifacts, ignore_errors=True)
            return
        link = self.runs / "last-failure"
        with open(self.runs / ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            previous = os.readlink(link) if link.is_symlink() else None
            staged = self.runs / (".last-failure-%d" % os.getpid())
            staged.unlink(missing_ok=True)
            staged.symlink_to(self.artifacts.name)
            os.replace(staged, link)
            if previous and previous != self.artifacts.name:
                shutil.rmtree(self.runs / previous, ignore_errors=True)
        print("Evidence of the failure kept in %s" % link)

    def on_close(self, cleanup):
        self._cleanups.append(cleanup)

    def expect(self, condition, message):
        """A check whose failure is reported while the scenario goes on to its other checks."""
        if not condition:
            print("CHECK FAILED: " + message)
            sys.stdout.flush()
            self.failures.append(message)
        return bool(condition)

    def _read_line(self, fd, what):
        data = b""
        with waiting_for("an answer from " + what):
            while not data.endswith(b"\n"):
                chunk = os.read(fd, 256)
                if not chunk:
                    raise Failure(what + " ended before answering")
                data += chunk
        return data.decode().strip()

    def _start_display(self):
        read, write = os.pipe()
        try:
            self.start("xvfb", ["Xvfb", "-displayfd", str(write), "-screen", "0", self.screen,
                                "-nolisten", "tcp", "-noreset"], pass_fds=(write,))
            os.close(write)
            write = -1
            number = self._read_line(read, "Xvfb")
        finally:
            os.close(read)
            if write >= 0:
                os.close(write)
        self.env["DISPLAY"] = ":" + number
        self.env.pop("WAYLAND_DISPLAY", None)

    def _start_window_manager(self):
        argv = ["openbox", "--sm-disable"]
        if self.panels or WINDOWS_OVER:
            argv += ["--config-file", str(self._window_manager_config())]
        self.start("openbox", argv)
        # Up once it announces the work area too, which it does a moment after it says it
        # runs: a program started before then fits its windows to the whole screen.
        wait_until(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                   check=False) and self._work_area_now(),
                   "the window manager")

    def _window_manager_config(self):
        """The system's openbox configuration with margins where the panels are: openbox
        keeps them out of the work area it announces (_NET_WORKAREA), as it does a panel's
        strut, and places no window there. The windows of WINDOWS_OVER go to the middle of
        the screen, above the others."""
        margins = "<margins>%s</margins>" % "".join(
            "<%s>%d</%s>" % (edge, self.panels.get(edge, 0), edge)
            for edge in ("top", "bottom", "left", "right"))
        applications = "<applications>%s</applications>" % "".join(
            '<application title="%s"><position force="yes"><x>center</x><y>center</y>'
            '</position><layer>above</layer></application>' % html.escape(title)
            for title in WINDOWS_OVER)
        config = Path("/etc/xdg/openbox/rc.xml").read_text()
        for section in (margins, applications):
            tag = re.match(r"<(\w+)>", section).group(1)
            pattern = r"<%s>.*?</%s>" % (tag, tag)
            if re.search(pattern, config, re.S):
                config = re.sub(pattern, lambda _: section, config, count=1, flags=re.S)
            else:
                config = config.replace("</openbox_config>", section + "</openbox_config>")
        path = self.root / "openbox-rc.xml"
        path.write_text(config)
        return path

    def work_area(self):
        """(x, y, width, height) of the screen's available area, as the window manager
        announces it."""
        return wait_until(self._work_area_now, "the work area the window manager announces")

    def _work_area_now(self):
        out = self.run(["xprop", "-root", "_NET_WORKAREA"], check=False)
        found = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", out)
        return tuple(int(n) for n in found.groups()) if found else None

    def _start_bus(self):
        read, write = os.pipe()
        try:
            self.start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--print-address=%d" % write], pass_fds=(write,))
            os.close(write)
            write = -1
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(read, "dbus-daemon")
        finally:
            os.close(read)
            if write >= 0:
                os.close(write)

    @contextlib.contextmanager
    def window_manager_held(self):
        """The window manager stopped while the block runs, as a busy machine may hold it
        up: windows shown meanwhile are framed and mapped only after it."""
        manager = next(process for what, process in self._processes if what == "openbox")
        os.kill(manager.pid, signal.SIGSTOP)
        try:
            yield
        finally:
            os.kill(manager.pid, signal.SIGCONT)

    def x_window_named(self, pattern):
        """Whether an X window of that name exists, shown by the window manager or not."""
        return bool(self.run(["xdotool", "search", "--name", pattern], check=False).strip())

    # -- tools -----------------------------------------------------------------------

    def run(self, argv, check=True, **kwargs):
        """A tool's output, once it has ended; a Failure when it fails and check is set."""
        with waiting_for(lambda: " ".join(map(str, argv))):
            result = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True,
                                    text=True, **kwargs)
        if check and result.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(map(str, argv)), result.returncode,
                                                  result.stderr.strip() or result.stdout.strip()))
        return result.stdout

    def xdotool(self, *args, check=True):
        return self.run(["xdotool"] + list(args), check=check)

    def window_ids(self):
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST"], check=False)
        return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", out)]

    def windows(self):
        """The managed windows, as (window, title), in stacking order."""
        found = []
        for wid in self.window_ids():
            title = self.xdotool("getwindowname", wid, check=False).strip()
            found.append((Window(self, wid), title))
        return found

    def windows_stacked(self):
        """The managed windows, bottom to top."""
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
        return [Window(self, str(int(w, 16))) for w in re.findall(r"0x[0-9a-f]+", out)]

    def titles(self):
        return [title for _, title in self.windows()]

    # -- what covers a window ------------------------------------------------------------

    def _top_level(self, wid):
        """The root window's child that holds the window: the frame the window manager put
        around it, or the window itself."""
        current = int(wid)
        while True:
            out = self.run(["xwininfo", "-children", "-id", current])
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1), 16)
            root = int(re.search(r"Root window id: (0x[0-9a-f]+)", out).group(1), 16)
            if parent in (root, 0):
                return current
            current = parent

    def _shown_above(self, window, rect, popups=True):
        """The shown windows stacked above the window that lie over part of rect (x, y,
        width, height on the screen), top first: (the managed window, or None for a popup;
        its frame's rectangle) of each; popups only when asked."""
        own = self._top_level(window.id)
        # The root's children, top first, each with its rectangle on the screen.
        children = re.findall(
            r"^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$",
            self.run(["xwininfo", "-root", "-children"]), re.M)
        above = []
        for wid, width, height, x, y in children:
            if int(wid, 16) == own:
                return above
            box = (int(x), int(y), int(width), int(height))
            if not overlap(box, rect) or "IsViewable" not in self.run(["xwininfo", "-id", wid],
                                                                      check=False):
                continue
            client = self._client_of(int(wid, 16))
            if client or popups:
                above.append((client, box))
        raise Failure("the window %r is not on the screen" % window.title)

    def _client_of(self, top_level):
        """The managed window a frame holds; None for a window the manager does not frame."""
        for wid in self.window_ids():
            if self._top_level(wid) == top_level:
                return Window(self, wid)
        return None

    def covering(self, window, rect=None, popups=True):
        """What lies over rect (on the screen; the window's contents by default) of the
        window: the title and frame of each shown window stacked above it there."""
        rect = rect or window.geometry()
        return ["%s at %s" % (repr(client.title) if client else "a popup", box)
                for client, box in self._shown_above(window, rect, popups)]

    def uncover(self, window, rect=None, popups=True):
        """Whether nothing covers rect of the window once the window is raised and what still
        lies over it (a palette kept above its window, say) is moved aside, as a user clears
        the view; False while a popup does, for a caller that tries again. Popups of the
        program are left out where popups says so: a click may be meant for one."""
        rect = rect or window.geometry()
        if not self._shown_above(window, rect, popups):
            return True
        window.activate()
        screen = self.screen_size()
        for client, box in self._shown_above(window, rect, popups):
            if client:
                x, y = aside(box, rect, screen)
                # The window goes where its contents are asked to: its frame by as much.
                contents = client.geometry()
                client.move(x + contents[0] - box[0], y + contents[1] - box[1])
                print("%r at %s moved aside to %s, off %s of %r" % (
                    client.title, box, (x, y), rect, window.title), flush=True)
        return not self._shown_above(window, rect, popups)

    def shown(self, window, rect=None, path=None):
        """The screen, taken while nothing covers rect of the window (see uncover) and kept
        as a PNG at path when one is given; None while something covers it."""
        rect = rect or window.geometry()
        if not self.uncover(window, rect):
            return None
        picture = self.screenshot(path)
        # A window that came over it meanwhile is in the picture.
        return None if self._shown_above(window, rect) else picture

    def wait_uncovered(self, window, rect=None, what="the window", popups=True):
        """Once nothing covers rect of the window (see uncover)."""
        rect = rect or window.geometry()
        wait_until(lambda: self.uncover(window, rect, popups),
                   lambda: "%s uncovered (covered by %s)" % (
                       what, self.covering(window, rect, popups)))

    def wait_shown(self, window, rect=None, what="the window", path=None):
        """The screen, once it is taken while nothing covers rect of the window."""
        rect = rect or window.geometry()
        return wait_until(lambda: self.shown(window, rect, path),
                          lambda: "%s uncovered (covered by %s)" % (
                              what, self.covering(window, rect)))

    def screen_size(self):
        out = self.run(["xwininfo", "-root"])
        return (int(re.search(r"Width:\s*(\d+)", out).group(1)),
                int(re.search(r"Height:\s*(\d+)", out).group(1)))

    def find_window(self, pattern):
        for window, title in self.windows():
            if re.search(pattern, title):
                return window
        return None

    def wait_window(self, pattern):
        """The window, once shown; a Failure at once when every lumisk has ended."""
        def shown():
            window = self.find_window(pattern)
            if window is None and self._lumisks and not any(l.running() for l in self._lumisks):
                raise Failure("every lumisk ended (exit %s) before a window titled /%s/ showed" % (
                    [l.process.returncode for l in self._lumisks], pattern))
            return window
        return wait_until(shown,
                          lambda: "a window titled /%s/ (windows: %s)" % (pattern, self.titles()))

    def wait_opened(self, before, what, pattern=None):
        """The first window shown since before (window ids), titled to match pattern when one
        is given: the Template Manager of a launch shows once the launch's catalog windows
        stand, and may do so only now."""
        def opened():
            for window, title in self.windows():
                if window.id in before:
                    continue
                if re.search(pattern, title) if pattern else title != "Template Manager":
                    return window
            return None
        return wait_until(opened, lambda: "%s (windows: %s)" % (what, self.titles()))

    def wait_no_window(self, pattern):
        wait_until(lambda: self.find_window(pattern) is None,
                   lambda: "no window titled /%s/ (windows: %s)" % (pattern, self.titles()))

    def popups(self):
        """The ids of lumisk's shown popup windows (menus, tool tips): the window
        manager does not manage them, nor does the accessibility bus list them."""
        found = set()
        for wid in self.run(["xdotool", "search", "--onlyvisible", "--classname", "lumisk"],
                            check=False).split():
            if "Override Redirect State: yes" in self.run(["xwininfo", "-id", wid], check=False):
                found.add(wid)
        return found

    def active_window_id(self):
        out = self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False)
        found = re.search(r"0x[0-9a-f]+", out)
        return str(int(found.group(0), 16)) if found else None

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def move_pointer(self, x, y):
        """The pointer at (x, y), once it is there. Asked to wait for a move to where the
        pointer already is, xdotool waits 15 s for a move that never comes."""
        at = self.xdotool("getmouselocation", "--shell")
        if (int(re.search(r"X=(-?\d+)", at).group(1)),
                int(re.search(r"Y=(-?\d+)", at).group(1))) != (int(x), int(y)):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, x, y, button=1):
        self.move_pointer(x, y)
        self.xdotool("click", button)

    def click_in(self, window, x, y, button=1):
        """A click at (x, y) in the window, once no other window covers it there, as a user
        makes sure of first; a popup of the program's may be what it is meant for."""
        self.wait_uncovered(window, (x, y, 1, 1), "the point (%d, %d) of %r" % (
            x, y, window.title), popups=False)
        self.click(x, y, button)

    def drag(self, start, end, steps=8):
        self.move_pointer(*start)
        self.xdotool("mousedown", 1)
        for step in range(1, steps + 1):
            self.move_pointer(start[0] + (end[0] - start[0]) * step // steps,
                              start[1] + (end[1] - start[1]) * step // steps)
        self.xdotool("mouseup", 1)

    def screenshot(self, path=None):
        """The whole screen as pixels; kept as a PNG at path when one is given."""
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True, check=True).stdout
        if path:
            subprocess.run(["convert", "ppm:-", str(path)], input=data, check=True)
        return Picture(data)

    def gdbus_call(self, path, method, *args, check=True):
        return self.run(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                         "--object-path", path, "--method", method] + list(args),
                        check=check)

    def catalogs(self):
        """The open catalogs' object paths, front to back."""
        out = self.gdbus_call("/com/varnsoft/Lumisk", "com.varnsoft.Lumisk.Catalogs",
                              check=False)
        # gdbus names the type of the first element only: "[(objectpath '/…', 'A'), ('/…', 'B')]".
        return re.findall(r"'(/com/varnsoft/Lumisk/catalog/\d+)'", out)

    def entries(self, catalog):
        """The serial numbers of a catalog's photos, by its Entries property."""
        out = self.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Get",
                              "com.varnsoft.Lumisk.Catalog", "Entries", check=False)
        found = re.search(r"\[([^\]]*)\]", out)
        return [int(n) for n in re.findall(r"-?\d+", found.group(1))] if found else []

    def bus_name_owned(self):
        out = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                        "--object-path", "/org/freedesktop/DBus", "--method",
                        "org.freedesktop.DBus.NameHasOwner", "com.varnsoft.Lumisk"], check=False)
        return "true" in out

    # -- lumisk ----------------------------------------------------------------------

    def launch(self, *args, binary=None, env=None):
        """lumisk started as a user starts it; ended by close() if it still runs then."""
        number = len(self._lumisks) + 1
        log_path = self.artifacts / ("lumisk-%d.log" % number)
        log = open(log_path, "wb")
        process = subprocess.Popen([str(binary or self.lumisk_binary)] + [str(a) for a in args],
                                   env=self.program_env(env), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT,
                                   preexec_fn=_die_with_harness, cwd=str(self.home))
        log.close()
        self._processes.append(("lumisk-%d" % number, process))
        instance = Lumisk(self, process, log_path)
        self._lumisks.append(instance)
        return instance

    def program_env(self, extra=None):
        """The environment lumisk starts in: the session's, with extra on top."""
        return dict(self.env, **(extra or {}))

    def hand_over(self, *paths):
        """A second lumisk handing paths to the running one; its exit status."""
        second = self.launch(*paths)
        return second.wait_exit("handing its files over")

    def front_catalog(self):
        """The front catalog's object path, once there is one."""
        return wait_until(lambda: (self.catalogs() or [None])[0], "a scripted catalog")

    def hand_over_photos(self, photos):
        """The photos handed to the running lumisk; the front catalog, once it holds them all."""
        self.expect(self.hand_over(*photos) == 0, "the photos were not handed over")
        catalog = self.front_catalog()
        wait_until(lambda: len(self.entries(catalog)) == len(photos), "the photos")
        return catalog

    def quit(self, window, lumisk):
        """Ctrl+Q in the window; lumisk's exit status once it has ended."""
        window.key("ctrl+q")
        return lumisk.wait_exit("Ctrl+Q")

    def save_as(self, window, path):
        """Ctrl+S in a window whose document has no file yet, the save panel answered
        with path; once the file is there."""
        window.key("ctrl+s")
        panel = self.wait_window("^Save")
        panel.key("ctrl+a")
        self.type(str(path))
        self.key("Return")
        self.wait_no_window("^Save")
        wait_until(path.exists, "the saved file %s" % path.name)

    def open_catalog(self, window, path):
        """Ctrl+O in window, the open panel answered with the catalog file at path; the
        window that shows it."""
        window.key("ctrl+o")
        self.wait_window("^Open")
        self.key("ctrl+a")
        self.type(str(path))
        self.key("Return")
        return self.wait_window("^%s — Photo Catalog" % re.escape(path.name))

    def library(self, *parts):
        return self.home.joinpath(".local/share/Lumisk", *parts)

    def settings_path(self):
        return self.home / ".config/Lumisk/Lumisk.plist"

    def failure_evidence(self, tag="failure"):
        """Keeps a screenshot and prints every lumisk's output; for a failed check."""
        try:
            shot = self.artifacts / (tag + ".png")
            self.screenshot(shot)
            print("Screenshot at failure: %s" % shot)
            print("Windows at failure: %s" % self.titles())
        except Exception as error:  # the evidence must not hide the failure
            print("No screenshot: %s" % error)
        for index, instance in enumerate(self._lumisks, 1):
            print("---- output of lumisk %d (pid %d, %s) ----" % (
                index, instance.pid, "running" if instance.running()
                else "exit %s" % instance.process.returncode))
            print(instance.output()[-20000:])


def make_photo(path, width, height, color):
    """A JPEG of one colour."""
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "xc:%s" % color, "-quality",
                    "92", str(path)], check=True)
    return Path(path)


def image_info(path):
    """(width, height, x resolution, y resolution, units) as ImageMagick reads the file."""
    out = subprocess.run(["identify", "-format", "%w %h %x %y %U\n", str(path)],
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise Failure("identify cannot read %s: %s" % (path, out.stderr.strip()))
    w, h, x, y, units = out.stdout.splitlines()[0].split()[:5]
    return int(w), int(h), float(x), float(y), units


def read_images(paths, *fields):
    """The files read by ImageMagick in one run, every pixel decoded: ({path: the values of
    the format escapes fields} of the files read whole, {path: what was wrong} of the rest)."""
    paths = [str(path) for path in paths]
    out = subprocess.run(["identify", "-regard-warnings", "-format",
                          "|".join(("%i", "%#") + fields) + "\n"] + paths,
                         capture_output=True, text=True)
    wrong = {}
    for line in out.stderr.splitlines():
        named = re.search(r"`([^']*)'", line)
        if named:
            wrong.setdefault(named.group(1), line.strip())
    read = {}
    for line in out.stdout.splitlines():
        values = line.split("|")
        # A file's first image is the picture; a TIFF's next one may be its thumbnail.
        if values[0] not in wrong and values[0] not in read:
            read[values[0]] = values[2:]
    for path in paths:
        if path not in read and path not in wrong:
            wrong[path] = out.stderr.strip()[:300] or "nothing read"
    return ({Path(p): values for p, values in read.items()},
            {Path(p): why for p, why in wrong.items()})


def scenario(name, body, screen="1280x1024x24", panels=None, session=None):
    """Runs body(desktop, build_dir) as one scenario on a screen of that size, with room
    kept for panels as Desktop takes it, in a session of the class given (Desktop by
    default): its result is the process's exit status (0 passed, SKIPPED when a Skip ended
    it before any check failed, else 1)."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--cmake", default="cmake")
    args = parser.parse_args()

    def out_of_time(signum, frame):
        raise OutOfTime("the scenario ran out of its %d s" % SCENARIO_SECONDS)

    signal.signal(signal.SIGALRM, out_of_time)
    def terminated(signum, frame):
        raise Failure("terminated")

    signal.signal(signal.SIGTERM, terminated)
    signal.alarm(SCENARIO_SECONDS)
    status = 1
    if WINDOWS_OVER:
        name += "_covered"
    desktop = (session or Desktop)(name, args.build, screen, panels)
    started = time.monotonic()
    try:
        with desktop:
            try:
                try:
                    body(desktop, args)
                except Skip:
                    # Checks that failed before the skip still fail the scenario.
                    if not desktop.failures:
                        raise
                if desktop.failures:
                    raise Failure("%d check(s) failed:\n  " % len(desktop.failures) +
                                  "\n  ".join(desktop.failures))
                status = 0
            except Skip:
                raise
            except BaseException:
                signal.alarm(EVIDENCE_SECONDS)
                desktop.failure_evidence()
                raise
    except Skip as why:
        print("SKIPPED: %s" % why)
        status = SKIPPED
    except (Failure, OutOfTime) as failure:
        traceback.print_exc()
        print("FAILED: %s" % failure)
    except Exception:
        traceback.print_exc()
    finally:
        signal.alarm(0)
        if desktop.artifacts:
            desktop.keep_evidence(status not in (0, SKIPPED))
    print("%s: %s in %.1f s" % (name, {0: "passed", SKIPPED: "skipped"}.get(status, "failed"),
                                time.monotonic() - started))
    sys.stdout.flush()
    return status
