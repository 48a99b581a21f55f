"""A caption's words typed right after its balloon is drawn, as fast as a
script types them.

In caption mode a balloon drawn over the photo and the words typed at once
after it, with no pause and no click, become the caption's text at Return:
every letter of them, none lost while the typing began. The saved catalog
holds the words; the balloon shows them.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
import quarters as q  # noqa: E402
from editing_day import CAPTION, Session  # noqa: E402
from widgets import Widgets  # noqa: E402

WORDS = "Lunch at noon, Tuesday!"


def body(desktop, args):
    session = Session(desktop, Widgets(desktop))
    session.start()
    # A first launch's Template Manager, which may show only after the catalog
    # window, would stand over the photograph panel: it goes first.
    manager = desktop.wait_window("^Template Manager$")
    manager.key("ctrl+w")
    desktop.wait_no_window("^Template Manager$")
    photo = q.make_photo(desktop.home / "photo-0.jpg", 0)
    desktop.expect(desktop.hand_over(photo) == 0, "the photo was not handed over")
    session.attach(session.window, photos=1)
    session.select(0)
    frame = session.shown_photo(0)
    session.menu("Photos", "Captions")
    session.drag_over(frame, CAPTION)
    desktop.type(WORDS)
    desktop.key("Return")
    d.wait_until(lambda: session.balloon_shown(frame), "the new caption's balloon")
    desktop.screenshot(desktop.artifacts / "caption.png")
    session.menu("Photos", "Captions")

    saved = desktop.home / "Captioned.lumisk"
    desktop.save_as(session.window, saved)
    held = saved.read_bytes().count(WORDS.encode("utf-8"))
    desktop.expect(held == 1, "the saved catalog holds the typed words %d times, not once" % held)
    desktop.quit(session.window, session.lumisk)


if __name__ == "__main__":
    sys.exit(d.scenario("caption_text", body))
