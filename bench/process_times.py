"""The processor time of a running process, read from /proc, for the benches that
time the real program."""
import os
import time
from pathlib import Path


def cpu_seconds(pid):
    """The processor time of the process and all its threads so far."""
    fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def settled(pid, seconds):
    """Once the process has used under 2 % of a core over a whole second."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        before = cpu_seconds(pid)
        time.sleep(1)
        if cpu_seconds(pid) - before < 0.02:
            return True
    return False


def launched_on(session, core):
    """lumisk started on one core, so that it sizes its own and Qt's thread pools for
    one core as on a one-core machine."""
    everywhere = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {core})
    try:
        return session.launch()
    finally:
        os.sched_setaffinity(0, everywhere)
