"""An idle program sleeps: with nothing changing, no thread of lumisk wakes.

lumisk is started, photos are handed to its catalog and their thumbnails made;
once it has settled, none of its threads may run for a while longer than its
slowest periodic work used to come (a 5 s beat): no timer, poll or thread pool
wakes it while nothing changes. The same holds with the layout panel shown and
the pointer resting on its page. Threads that end meanwhile (a pool letting an
idle thread go) are not counted: they do not come back.
"""
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402

CATALOG = "— Photo Catalog"
CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
TEMPLATE = "lumisk.template.four-up-letter"
COUNT = 40
# Longer than the 5 s beat of old, so that every periodic wake-up is seen.
ASLEEP_SECONDS = 6
# How long settling after the photos may take on a busy machine.
SETTLE_SECONDS = 90
COLOURS = ["red", "green", "blue", "yellow", "cyan", "magenta", "gray", "orange"]


def wake_ups(pid):
    """Times each thread of the process has been put on a processor, by thread id
    and name."""
    found = {}
    for task in Path("/proc/%d/task" % pid).iterdir():
        try:
            woken = int((task / "schedstat").read_text().split()[2])
            found[(task.name, (task / "comm").read_text().strip())] = woken
        except (OSError, IndexError, ValueError):  # a thread that ended meanwhile
            pass
    return found


def woken_over(pid, seconds):
    """The threads that woke over the time, with how often; threads that ended
    meanwhile are left out."""
    before = wake_ups(pid)
    time.sleep(seconds)
    after = wake_ups(pid)
    return {key: after[key] - before[key] for key in before
            if key in after and after[key] > before[key]}


def expect_asleep(session, lumisk, state):
    """Once lumisk has settled in this state, ASLEEP_SECONDS pass in which no thread wakes.
    Work that comes every ASLEEP_SECONDS or more often wakes it in every such time; what a
    change leaves to do a moment later, on a busy machine even seconds later, in one only."""
    last = {}

    def asleep():
        last.clear()
        last.update(woken_over(lumisk.pid, ASLEEP_SECONDS))
        return not last
    session.expect(d.wait_until_or_none(asleep, SETTLE_SECONDS, interval=0) is not None,
                   "lumisk woke in every %d s over %d s %s; in the last: %s" % (
                       ASLEEP_SECONDS, SETTLE_SECONDS, state,
                       ", ".join("%s %s: %d" % (tid, name, count)
                                 for (tid, name), count in sorted(last.items()))))


def body(session, args):
    lumisk = session.launch()
    window = session.wait_window(CATALOG)
    photos = [d.make_photo(session.home / ("photo-%02d.jpg" % i), 320, 240,
                           COLOURS[i % len(COLOURS)]) for i in range(COUNT)]
    catalog = session.hand_over_photos(photos)
    expect_asleep(session, lumisk, "with %d photos in the catalog" % COUNT)

    # The layout panel, the pointer resting on its page.
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % TEMPLATE)
    window.key("ctrl+2")
    x, y, width, height = window.geometry()
    session.move_pointer(x + width // 3, y + height // 2)
    expect_asleep(session, lumisk, "with the pointer resting on the layout panel's page")


if __name__ == "__main__":
    sys.exit(d.scenario("idle", body))
