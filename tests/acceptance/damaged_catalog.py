"""Damaged files are refused where the user sees it.

A file manager starts lumisk with a damaged catalog (the desktop entry's
"lumisk %F"), as the command line does; a second lumisk hands its file to the
running one. Each way the user gets the alert that File > Open shows: the
catalog's name as the title and the reason, and no catalog is opened from the
file. A settings file far larger than settings ever are is set aside unread:
the user is told at start, and lumisk still ends at once on the session's TERM.
"""
import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG = "— Photo Catalog"
# What the catalog reader answers for a file that holds no archive.
REASON = "is damaged"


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
    session.quit(window, running)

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
