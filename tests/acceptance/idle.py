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


def settled(pid):
    """Once no thread has woken over two seconds: what a change of state leaves
    to do a moment later has been done."""
    return d.wait_until_or_none(lambda: not woken_over(pid, 2), SETTLE_SECONDS, interval=0)


def expect_asleep(session, lumisk, state):
    """No thread woke over ASLEEP_SECONDS once lumisk settled in this state."""
    if not session.expect(settled(lumisk.pid) is not None,
                          "lumisk never rested for two seconds %s" % state):
        return
    woken = woken_over(lumisk.pid, ASLEEP_SECONDS)
    session.expect(not woken, "lumisk woke over %d s %s: %s" % (
        ASLEEP_SECONDS, state, ", ".join("%s %s: %d" % (tid, name, count)
                                         for (tid, name), count in sorted(woken.items()))))


def body(session, args):
    lumisk = session.launch()
    window = session.wait_window(CATALOG, 60)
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
