"""Damaged files are refused where the user sees it.

A file manager starts lumisk with a damaged catalog (the desktop entry's
"lumisk %F"), as the command line does; a second lumisk hands its file to the
running one. Each way the user gets the alert that File > Open shows: the
catalog's name as the title and the reason, and no catalog is opened from the
file. A JPEG cut inside its scan, whose header is sound, is refused once its
picture is first read: a second lumisk handing it over brings the alert that
names it; a script's AddPhoto answers why, as the log gives it, and nobody is
alerted. A settings file far larger than settings ever are is set aside unread:
the user is told at start, and lumisk still ends at once on the session's TERM.
"""
import re
import signal
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG = "— Photo Catalog"
# What the catalog reader answers for a file that holds no archive.
REASON = "is damaged"
# The alert of photos that cannot be read: of one, or counting them.
PHOTO_ALERT = re.compile(r"(A photo|\d+ photos) could not be read\.")
NOT_DECODED = ": picture not decoded: "


def damaged_catalog(path):
    """A file named as a catalog whose bytes are no archive: what a cut-off copy leaves."""
    path.write_bytes(b"LUMISK catalog, cut off here" + bytes(range(256)) * 4)
    return path


def expect_alert(session, widgets, lumisk, name, how):
    """The alert naming the file and why, once it comes, dismissed with OK."""
    title = 'The document "%s" could not be opened.' % name
    with d.waiting_for("the alert about the damaged catalog " + how):
        alert = widgets.window(lumisk.pid, title)
    reason = widgets.find_all(lumisk.pid, name=lambda text: REASON in text and name in text,
                              within=alert)
    session.expect(bool(reason), "%s: the alert does not say why %s was refused" % (how, name))
    widgets.click(widgets.wait(lumisk.pid, name="OK", role="push button", within=alert,
                               what="the alert's OK button"))
    d.wait_until(lambda: not widgets.find_all(lumisk.pid, name=lambda n: n == title),
                 "the alert to close")


def cut_in_its_scan(path):
    """A JPEG of a grain cut at three fifths of its file, inside its scan: its header is
    sound, its picture is not."""
    subprocess.run(["convert", "-size", "640x480", "-seed", "7", "xc:grey", "-attenuate", "0.5",
                    "+noise", "Uniform", "-quality", "92", str(path)], check=True)
    path.write_bytes(path.read_bytes()[:path.stat().st_size * 3 // 5])
    return path


def add_photo(session, catalog, path):
    """A script's AddPhoto, as gdbus answers it: "()", or the error."""
    run = subprocess.run(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                          "--object-path", catalog, "--method",
                          "com.varnsoft.Lumisk.Catalog.AddPhoto", "{'File': <'%s'>}" % path],
                         env=session.env, capture_output=True, text=True)
    return (run.stdout + run.stderr).strip()


def photo_alerts(widgets, lumisk):
    return widgets.find_all(lumisk.pid, name=PHOTO_ALERT.match)


def write_settings(session, padding=""):
    """Settings without update checks that would reach for the network, and padding."""
    session.settings_path().parent.mkdir(parents=True, exist_ok=True)
    session.settings_path().write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
        "\t<key>prefPreferencesInitializedkey</key>\n\t<integer>145</integer>\n"
        "\t<key>prefAppNewDocumentOnActivatekey</key>\n\t<true/>\n"
        "\t<key>prefCheckForApplicationUpdatesKey</key>\n\t<false/>\n"
        "\t<key>prefExchangeCheckForUpdatesKey</key>\n\t<false/>\n"
        "\t<key>_show_templateManager</key>\n\t<string>NO</string>\n"
        "\t<key>padding</key>\n\t<string>%s</string>\n"
        "</dict>\n</plist>\n" % padding)


def body(session, args):
    widgets = Widgets(session)
    write_settings(session)
    holiday = damaged_catalog(session.home / "Holiday.lumisk")

    # Started by a file manager, or from the command line, with the catalog.
    first = session.launch(holiday, env=ENVIRONMENT)
    expect_alert(session, widgets, first, holiday.name, "started with the file")
    session.expect(not session.catalogs(), "a catalog was opened from the damaged file")
    # Started with a file, it opens no untitled catalog: the session ends it.
    first.process.send_signal(signal.SIGTERM)
    session.expect(first.wait_exit("SIGTERM") == 0, "lumisk did not end cleanly on SIGTERM")

    # A second lumisk hands the file to the running one.
    running = session.launch(env=ENVIRONMENT)
    window = session.wait_window(CATALOG)
    front = session.front_catalog()
    trip = damaged_catalog(session.home / "Trip.lumisk")
    session.expect(session.hand_over(trip) == 0, "the second lumisk did not hand its file over")
    expect_alert(session, widgets, running, trip.name, "handed over by a second lumisk")
    session.expect(session.catalogs() == [front],
                   "a catalog was opened from the damaged file: %s" % session.catalogs())

    # A JPEG cut inside its scan, added by a script: the answer says why, as the log does.
    scripted = cut_in_its_scan(session.home / "scripted.jpg")
    answer = add_photo(session, front, scripted)
    # Logged before the answer went.
    why = [line.split(NOT_DECODED, 1)[1] for line in running.output().splitlines()
           if str(scripted) + NOT_DECODED in line]
    session.expect(len(why) == 1, "the log does not say once why %s cannot be read:\n%s" % (
        scripted.name, running.output()[-3000:]))
    session.expect(str(scripted) in answer and all(reason in answer for reason in why),
                   "AddPhoto of a JPEG cut inside its scan answered %r, not why (%s)" % (
                       answer, why))
    session.expect(session.entries(front) == [],
                   "the cut photo stayed in the catalog: %s" % session.entries(front))
    # The same handed over by a second lumisk: the alert names it, and it alone, as the
    # script was told already.
    handed = cut_in_its_scan(session.home / "handed.jpg")
    session.expect(session.hand_over(handed) == 0, "the second lumisk did not hand its photo over")
    with d.waiting_for("the alert about the cut photo handed over"):
        alert = widgets.wait(running.pid, name=PHOTO_ALERT.match)
    session.expect(handed.name in alert.name and scripted.name not in alert.name,
                   "the alert says %r, not of %s alone" % (alert.name, handed.name))
    session.expect(len(photo_alerts(widgets, running)) == 1,
                   "more alerts over the cut photos: %s" % [
                       a.name for a in photo_alerts(widgets, running)])
    session.expect(session.entries(front) == [],
                   "the cut photo handed over stayed: %s" % session.entries(front))
    widgets.click(widgets.wait(running.pid, name="OK", role="push button",
                               what="the photo alert's OK button"))
    d.wait_until(lambda: not photo_alerts(widgets, running), "the photo alert to close")
    # The photos that came and went changed the untitled catalog.
    window.key("ctrl+q")
    widgets.click(widgets.wait(running.pid, name="Don't Save", role="push button",
                               what="the Don't Save button"))
    session.expect(running.wait_exit("Ctrl+Q") == 0, "lumisk did not end cleanly on Ctrl+Q")

    # Settings of 72 MB: told at start, set aside, and no wait at the end.
    write_settings(session, "a" * (72 << 20))
    started = session.launch(env=ENVIRONMENT)
    alert = widgets.window(started.pid, "Your settings could not be read")
    widgets.click(widgets.wait(started.pid, name="OK", role="push button", within=alert,
                               what="the alert's OK button"))
    kept = list(session.settings_path().parent.glob("Lumisk.plist.damaged-*"))
    session.expect(len(kept) == 1 and kept[0].stat().st_size > 72 << 20,
                   "the settings file was not kept aside whole: %s" % kept)
    session.wait_window(CATALOG)
    started.process.send_signal(signal.SIGTERM)
    started.wait_exit("SIGTERM")


if __name__ == "__main__":
    sys.exit(d.scenario("damaged_catalog", body))
