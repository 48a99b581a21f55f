#!/usr/bin/python3
"""Thousands of photos added to the real program, and the program idle after.

The real lumisk runs in a private desktop session (as the acceptance scenarios
run it), started on one core; the programs that feed it run on the others. Small
photos (160 x 120 JPEGs) are added to the catalog of its window, a fresh lumisk
for each run, in two ways:
- over the bus: bench/BusAddPhotos calls AddPhoto for one photo after the other,
  each waiting for its answer, as a script does;
- by a drop: bench/DragPhotos offers the files as a file manager drags them, and
  the pointer carries them onto the catalog window's grid.
A run is timed by the processor time lumisk uses from the first photo until it
has settled after the last (the catalog holding them all), and by the clock.
Then lumisk, holding 10,000 photos from the bus with every thumbnail its window
asked for made, is left alone: the processor time of all its threads over 30 s.

Targets: per photo, the processor time at 10,000 within 1.3 x that at 1,000, both
ways; a whole add of 10,000 under 30 s of processor time on the one core; idle
under 0.1 % of a core. Exit status 1 when a target is missed, 2 when a figure
could not be measured.
  bench/catalog_real.py --build BUILD [--small N] [--large N]
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "acceptance"))
import desktop as d  # noqa: E402
from process_times import cpu_seconds, launched_on, settled  # noqa: E402

CORE = 0
PER_PHOTO_RATIO = 1.3
WHOLE_ADD_SECONDS = 30
IDLE_SECONDS = 30
IDLE_SHARE = 0.001
COLOURS = ["red", "green", "blue", "yellow", "cyan", "magenta", "gray", "orange",
           "purple", "brown", "pink", "navy", "olive", "teal", "maroon", "khaki"]




def thread_times(pid):
    """Nanoseconds run and times woken, by thread id and name."""
    found = {}
    for task in Path("/proc/%d/task" % pid).iterdir():
        try:
            run, _, woken = (task / "schedstat").read_text().split()[:3]
            found[(task.name, (task / "comm").read_text().strip())] = (int(run), int(woken))
        except OSError:  # a thread that ended meanwhile
            pass
    return found


def make_photos(session, count):
    """`count` photos in a folder of their own, and a file listing their paths."""
    base = session.root / "base"
    base.mkdir(exist_ok=True)
    sources = [base / ("%s.jpg" % colour) for colour in COLOURS]
    for source, colour in zip(sources, COLOURS):
        if not source.exists():
            d.make_photo(source, 160, 120, colour)
    folder = session.root / ("photos-%d" % count)
    folder.mkdir()
    listing = session.root / ("photos-%d.txt" % count)
    with open(listing, "w") as out:
        for i in range(count):
            photo = folder / ("p%05d.jpg" % i)
            shutil.copyfile(sources[i % len(sources)], photo)
            out.write("%s\n" % photo)
    return listing


def launch_on_core(session):
    """lumisk started on the bench's core; its catalog window and the catalog's object
    path."""
    lumisk = launched_on(session, CORE)
    window = session.wait_window("— Photo Catalog")
    catalog = session.front_catalog()
    d.check(settled(lumisk.pid, 300), "lumisk did not settle after its launch")
    return lumisk, window, catalog


def off_core(pid=0):
    """Keeps a feeding program off the bench's core."""
    others = os.sched_getaffinity(pid) - {CORE}
    if others:
        os.sched_setaffinity(pid, others)


def timed_add(session, lumisk, catalog, count, feed):
    """(processor seconds, clock seconds) lumisk took to take in `count` photos by `feed`."""
    before_cpu = cpu_seconds(lumisk.pid)
    before = time.monotonic()
    feed()
    # Each look asks lumisk for every entry: seldom, so that looking costs it little.
    d.wait_until(lambda: len(session.entries(catalog)) == count, "%d photos" % count,
                 interval=1)
    d.check(settled(lumisk.pid, 300), "lumisk did not settle after the add")
    # The last second of settling was idle: it is not part of the add.
    return cpu_seconds(lumisk.pid) - before_cpu, time.monotonic() - before - 1


def add_over_bus(session, count, listing):
    lumisk, _, catalog = launch_on_core(session)

    def feed():
        done = subprocess.run([str(session.build / "bench" / "BusAddPhotos"), catalog,
                               str(listing)], env=session.env, capture_output=True, text=True,
                              timeout=1800, preexec_fn=off_core)
        d.check(done.returncode == 0, "AddPhoto failed: %s" % done.stderr.strip())
    return lumisk, catalog, timed_add(session, lumisk, catalog, count, feed)


class Lines:
    """The lines a program writes to its output, as they come."""

    def __init__(self, stream, what):
        self.fd, self.what, self.pending = stream.fileno(), what, b""

    def next(self, seconds):
        deadline = time.monotonic() + seconds
        while b"\n" not in self.pending:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.fd], [], [], remaining)[0]:
                raise d.Failure("no answer from " + self.what)
            chunk = os.read(self.fd, 256)
            if not chunk:
                raise d.Failure(self.what + " ended before answering")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode().strip()


def add_by_drop(session, count, listing):
    lumisk, window, catalog = launch_on_core(session)
    source = session.start("drag-%d" % count, [str(session.build / "bench" / "DragPhotos"),
                                                str(listing)],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    off_core(source.pid)
    answers = Lines(source.stdout, "the drag source")
    drag_window = session.wait_window("^Drag %d photos$" % count)
    drag_window.move(20, 20, 200, 200)
    d.wait_until(lambda: drag_window.geometry()[:2] < (300, 300), "the drag source in place")
    start_x, start_y = drag_window.geometry()[:2]
    x, y, width, height = window.geometry()
    # The grid fills the drawer at the window's right side.
    target = (x + width - 90, y + height // 2)

    def feed():
        # As a user drags: over the grid, the button is let go once the pointer
        # shows that the window takes the drop.
        start = (start_x + 100, start_y + 100)
        session.move_pointer(*start)
        session.xdotool("mousedown", 1)
        steps = 16
        for step in range(1, steps + 1):
            session.move_pointer(start[0] + (target[0] - start[0]) * step // steps,
                                 start[1] + (target[1] - start[1]) * step // steps)
        answer = answers.next(120)
        d.check(answer == "accepted", "the drag source said %r over the window" % answer)
        session.xdotool("mouseup", 1)
        while answer == "accepted":
            answer = answers.next(120)
        d.check(answer == "dropped", "the drop was refused")
    result = timed_add(session, lumisk, catalog, count, feed)
    end(lumisk)
    end(source)
    return result


def end(program):
    """Ended without a word: a quit of lumisk would ask whether to save the photos added."""
    process = getattr(program, "process", program)
    process.kill()
    process.wait(60)


def idle_share(lumisk):
    """The share of a core all of lumisk's threads use over the idle time, and the
    threads that ran."""
    before = thread_times(lumisk.pid)
    time.sleep(IDLE_SECONDS)
    after = thread_times(lumisk.pid)
    ran = []
    total = 0
    for key, (run, woken) in sorted(after.items()):
        run0, woken0 = before.get(key, (0, 0))
        total += run - run0
        if run > run0:
            ran.append("%s %s: %.1f ms, %d wake-ups" % (key[0], key[1], (run - run0) / 1e6,
                                                        woken - woken0))
    return total / 1e9 / IDLE_SECONDS, ran


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--small", type=int, default=1000)
    parser.add_argument("--large", type=int, default=10000)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    for tool in ("BusAddPhotos", "DragPhotos"):
        if not (build / "bench" / tool).exists():
            print("%s is missing: configure with -DLUMISK_BENCH=ON" % (build / "bench" / tool))
            return 2

    figures = {}
    with d.Desktop("catalog_real", build) as session:
        listings = {count: make_photos(session, count) for count in (args.small, args.large)}
        for count in (args.small, args.large):
            lumisk, catalog, figures[("bus", count)] = add_over_bus(session, count,
                                                                    listings[count])
            # Each figure as it comes, for a run that ends early.
            print("bus %d: %.1f s processor, %.1f s by the clock" % ((count,) +
                                                                    figures[("bus", count)]),
                  flush=True)
            if count == args.large:
                idle, ran = idle_share(lumisk)
                print("idle: %.3f %% of a core" % (idle * 100), flush=True)
                for line in ran:
                    print("  " + line, flush=True)
            end(lumisk)
        for count in (args.small, args.large):
            figures[("drop", count)] = add_by_drop(session, count, listings[count])
            print("drop %d: %.1f s processor, %.1f s by the clock" % ((count,) +
                                                                     figures[("drop", count)]),
                  flush=True)

    print("Photos of 160 x 120 added to the real program on one core; processor time "
          "from the first until it settled, and the clock")
    missed = []
    for way in ("bus", "drop"):
        per_photo = {}
        for count in (args.small, args.large):
            cpu, clock = figures[(way, count)]
            per_photo[count] = cpu * 1e3 / count
            print("%-4s %6d photos: %6.1f s processor (%.2f ms a photo), %6.1f s by the clock"
                  % (way, count, cpu, per_photo[count], clock))
        ratio = per_photo[args.large] / per_photo[args.small]
        print("%-4s per photo at %d / at %d: %.2f (target %.1f)" % (
            way, args.large, args.small, ratio, PER_PHOTO_RATIO))
        if ratio > PER_PHOTO_RATIO:
            missed.append("%s: per-photo ratio %.2f" % (way, ratio))
        if figures[(way, args.large)][0] > WHOLE_ADD_SECONDS:
            missed.append("%s: the add of %d took %.1f s" % (way, args.large,
                                                             figures[(way, args.large)][0]))
    print("idle with %d photos over %d s: %.3f %% of a core (target %.1f %%)" % (
        args.large, IDLE_SECONDS, idle * 100, IDLE_SHARE * 100))
    if idle > IDLE_SHARE:
        missed.append("idle %.3f %%" % (idle * 100))
    for line in missed:
        print("MISSED: " + line)
    return 1 if missed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except d.Failure as failure:
        print("not measured: %s" % failure)
        sys.exit(2)
