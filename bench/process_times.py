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
