"""Lumisk installed, and its files opened the way a file manager opens them.

The tree that `cmake --install` makes goes into a prefix of the session's own, whose
file-type database and list of programs by file type are brought up to date as a package
installation does. With the
installed lumisk running, a catalog it saved and a template are opened with `gio open`,
as a file manager opens a double-clicked file: the desktop picks Lumisk by the file's
type and runs the desktop entry's command, and that lumisk hands the file to the running
one, which shows the catalog in a catalog window and the template in the template
editor. Every window of Lumisk shows the application's icon.
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT  # noqa: E402

CATALOG_TYPE = "application/x-lumisk-catalog"
TEMPLATE_TYPE = "application/x-lumisk-template"
WINDOW_ICON_SIZES = {16, 32, 48, 64, 128}


def install(session, args):
    """The installed tree's prefix, its data folder first where the desktop looks."""
    prefix = session.root / "prefix"
    session.run([args.cmake, "--install", args.build, "--prefix", prefix])
    session.env["XDG_DATA_DIRS"] = "%s:/usr/local/share:/usr/share" % (prefix / "share")
    session.env["PATH"] = "%s:%s" % (prefix / "bin", session.env["PATH"])
    session.run(["update-mime-database", prefix / "share/mime"])
    session.run(["update-desktop-database", prefix / "share/applications"])
    return prefix


def lumisks_running(binary):
    """The processes that run this lumisk binary."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and os.readlink(entry / "exe") == str(binary):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def end_strays(binary, keep):
    """A lumisk that gio started is no child of the harness: one that did not end is
    ended here, by its id."""
    for pid in lumisks_running(binary):
        if pid not in keep:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass


def window_pid(session, window):
    out = session.run(["xprop", "-id", window.id, "_NET_WM_PID"], check=False)
    found = re.search(r"= (\d+)", out)
    return int(found.group(1)) if found else None


def gio_open(session, lumisk, binary, path, title):
    """The file opened as a file manager opens it; the window of the running lumisk that
    shows it."""
    session.run(["gio", "open", path])
    window = session.wait_window(title)
    session.expect(window_pid(session, window) == lumisk.pid,
                   "%s opened in another process than the running Lumisk" % path.name)
    d.wait_until(lambda: lumisks_running(binary) == [lumisk.pid],
                 "the lumisk that gio started to end (running: %s)" % lumisks_running(binary))
    return window


def file_type(session, path):
    env = dict(session.env, XDG_CURRENT_DESKTOP="GNOME")
    return subprocess.run(["xdg-mime", "query", "filetype", str(path)], env=env,
                          capture_output=True, text=True).stdout.strip()


def window_icons(session, window):
    """The icons a window shows the window manager: {size: ARGB values}."""
    out = session.run(["xprop", "-id", window.id, "-f", "_NET_WM_ICON", "32c",
                       "_NET_WM_ICON"], check=False)
    values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
    icons = {}
    while len(values) >= 2 and values[0] * values[1] + 2 <= len(values):
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def png_argb(path):
    """A PNG's pixels as the ARGB values a window manager is given."""
    data = subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout
    return [data[i + 3] << 24 | data[i] << 16 | data[i + 1] << 8 | data[i + 2]
            for i in range(0, len(data), 4)]


def same_pixels(shown, drawn, tolerance=8):
    return len(shown) == len(drawn) and all(
        abs((a >> s & 255) - (b >> s & 255)) <= tolerance
        for a, b in zip(shown, drawn) for s in (0, 8, 16, 24))


def check_icons(session, lumisk, prefix):
    drawn = png_argb(prefix / "share/icons/hicolor/16x16/apps/lumisk.png")
    windows = [(w, t) for w, t in session.windows() if window_pid(session, w) == lumisk.pid]
    session.expect(len(windows) >= 3, "only %d windows of Lumisk to look at" % len(windows))
    for window, title in windows:
        icons = window_icons(session, window)
        sizes = {w for w, h in icons if w == h}
        session.expect(WINDOW_ICON_SIZES <= sizes,
                       "the window %r shows icons of %s, not %s" % (title, sorted(sizes),
                                                                     sorted(WINDOW_ICON_SIZES)))
        session.expect(same_pixels(icons.get((16, 16), []), drawn),
                       "the window %r does not show Lumisk's icon" % title)


def body(session, args):
    prefix = install(session, args)
    binary = prefix / "bin/lumisk"
    session.on_close(lambda: end_strays(binary, []))
    photo = d.make_photo(session.home / "beach.jpg", 640, 480, "#2a7fb8")
    catalog_file = session.home / "Trip.lumisk"
    template_file = session.home / "Postcard.vyxTemplate"
    shipped = sorted((prefix / "share/lumisk/Templates").rglob("*.vyxTemplate"))
    d.check(shipped, "no template is installed")
    shutil.copy(shipped[0], template_file)

    lumisk = session.launch(binary=binary, env=ENVIRONMENT)
    window = session.wait_window("— Photo Catalog")
    session.expect(session.launch(photo, binary=binary).wait_exit("handing a photo over") == 0,
                   "the photo was not handed over")
    d.wait_until(lambda: len(session.entries(session.front_catalog())) == 1, "the photo")
    session.save_as(window, catalog_file)
    window.key("ctrl+w")
    session.wait_no_window(re.escape(catalog_file.name))
    d.wait_until(lambda: not session.catalogs(), "the catalog closed")

    session.expect(file_type(session, catalog_file) == CATALOG_TYPE,
                   "the desktop tells the saved catalog as %r" % file_type(session, catalog_file))
    session.expect(file_type(session, template_file) == TEMPLATE_TYPE,
                   "the desktop tells the template as %r" % file_type(session, template_file))

    gio_open(session, lumisk, binary, catalog_file,
             "^%s — Photo Catalog" % re.escape(catalog_file.name))
    catalogs = session.catalogs()
    session.expect(len(catalogs) == 1 and len(session.entries(catalogs[0])) == 1,
                   "the opened catalog does not hold its photo")

    gio_open(session, lumisk, binary, template_file, "^Postcard.* – Template$")
    session.screenshot(session.artifacts / "opened.png")
    check_icons(session, lumisk, prefix)
    editor = session.find_window("– Template$")
    session.quit(editor, lumisk)


if __name__ == "__main__":
    sys.exit(d.scenario("file_manager", body))
