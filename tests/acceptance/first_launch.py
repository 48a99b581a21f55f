"""First launch: the windows a new user sees, and every way of ending the program.

A catalog window and the template manager appear; Ctrl+Q ends the process; a
second launch ends on SIGTERM; with unsaved photos, Quit asks and Don't Save
ends it.
"""
import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG = "— Photo Catalog"


def ends(session, lumisk, why):
    """True when the process ended cleanly; a hung one runs into the scenario's budget."""
    status = lumisk.wait_exit(why)
    return session.expect(status == 0, "lumisk exited with %s after %s" % (status, why))


def body(session, args):
    widgets = Widgets(session)

    # A new user's first start.
    first = session.launch(env=ENVIRONMENT)
    catalog = session.wait_window(CATALOG)
    session.wait_window("^Template Manager$")
    session.expect(session.bus_name_owned(), "lumisk does not own its name on the session bus")
    catalog.key("ctrl+q")
    ends(session, first, "Ctrl+Q")
    session.expect(session.settings_path().exists(), "no settings file after the first quit")

    # The second start ends on the session's TERM.
    second = session.launch(env=ENVIRONMENT)
    session.wait_window(CATALOG)
    second.process.send_signal(signal.SIGTERM)
    ends(session, second, "SIGTERM")

    # Unsaved photos: Quit asks, and Don't Save ends the program without a file.
    third = session.launch(env=ENVIRONMENT)
    session.wait_window(CATALOG)
    photo = d.make_photo(session.home / "beach.jpg", 640, 480, "#d08040")
    session.expect(session.hand_over(photo) == 0, "the second lumisk did not hand over its photo")
    catalog = session.wait_window(r"\*.*— Photo Catalog|— Photo Catalog.*\*")
    catalog.key("ctrl+q")
    dont_save = widgets.wait(third.pid, name="Don't Save", role="push button",
                             what="the question whether to save the catalog")
    widgets.click(dont_save)
    ends(session, third, "Don't Save")
    saved = [p for p in session.home.rglob("*.lumisk")]
    session.expect(not saved, "Don't Save wrote %s" % saved)


if __name__ == "__main__":
    sys.exit(d.scenario("first_launch", body))
