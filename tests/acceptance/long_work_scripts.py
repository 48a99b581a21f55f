"""Long work asked for by scripts over D-Bus, and by the user while a script's work runs.

Two PrintToDisk calls that overlap, as a script that retries after its first call passed the
bus timeout makes them: the second, and a Remove meanwhile, fail with an error that names the
running print to disk; the first finishes and its files are whole. A PrintToDisk while the user
has the Print to Disk folder dialog open leaves the user's choice alone: once confirmed it writes
its own files too. A photo's Export onto a name that exists, without Replacing, fails at once
instead of waiting on a question nobody sees. Then a web photo whose server accepts and never
answers: during a print to disk of it the bus answers within a second throughout, and Cancel
in the progress sheet ends the batch (and the call) within a second.
"""
import subprocess
import sys
import threading
import time
from pathlib import Path

from gi.repository import Gio, GLib

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from template_file import Template  # noqa: E402
from web_photos import GatedServer, SilentServer, add_web_photo  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
ENTRY_INTERFACE = "com.varnsoft.Lumisk.CatalogEntry"
TEMPLATE = "lumisk.template.four-up-letter"
PAGES = 12


def call_in_background(session, path, method, arguments):
    """A gdbus call that runs while the scenario goes on; a Popen whose output is the answer."""
    return subprocess.Popen(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                             "--object-path", path, "--method", method, arguments, "--timeout",
                             "600"], env=session.env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)


class InProcessBus:
    """Calls made from this process: the time one takes is the answer's, without the start-up
    and exit of a client process, which alone take about a second on a busy machine."""

    def __init__(self, session):
        self.connection = Gio.DBusConnection.new_for_address_sync(
            session.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(self, path, method, parameters=None, seconds=5, destination="com.varnsoft.Lumisk"):
        """(succeeded, answer or error message) of a call answered within `seconds`."""
        interface, _, name = method.rpartition(".")
        try:
            return True, self.connection.call_sync(destination, path, interface, name, parameters,
                                                   None, Gio.DBusCallFlags.NONE,
                                                   int(seconds * 1000), None)
        except GLib.Error as error:
            return False, error.message

    def round_trip(self):
        """Seconds the bus daemon takes to answer: the machine's own latency at this moment."""
        started = time.monotonic()
        self.call("/org/freedesktop/DBus", "org.freedesktop.DBus.GetId",
                  destination="org.freedesktop.DBus")
        return time.monotonic() - started


class BackgroundCall(threading.Thread):
    """A call that runs while the scenario goes on; once it has ended, `answer` is (succeeded,
    answer) and `answered` the moment the answer came."""

    def __init__(self, bus, path, method, parameters):
        super().__init__(daemon=True)
        self.bus, self.path, self.method, self.parameters = bus, path, method, parameters
        self.answer, self.answered = None, None
        self.start()

    def run(self):
        self.answer = self.bus.call(self.path, self.method, self.parameters, seconds=600)
        self.answered = time.monotonic()


def call(session, path, method, arguments=None, seconds=30):
    """(succeeded, answer) of a gdbus call that must be answered within `seconds`."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                             "--object-path", path, "--method", method] +
                            ([arguments] if arguments is not None else []) +
                            ["--timeout", str(seconds)], env=session.env, capture_output=True,
                            text=True)
    return result.returncode == 0, (result.stdout + result.stderr).strip()


def print_to_disk(folder):
    return "{'Path': <'%s'>, 'Resolution': <150.0>}" % folder


def whole_files(session, folder):
    """(whole files, problems) of the folder as ImageMagick reads it; leftovers of a write count."""
    whole, problems = [], []
    for path in sorted(folder.iterdir()):
        if path.name.startswith("."):
            problems.append("%s is a half-written leftover" % path.name)
        elif not session.run(["identify", "-regard-warnings", str(path)], check=False).strip():
            problems.append("%s is not a whole image" % path.name)
        else:
            whole.append(path)
    return whole, problems


def overlapping_calls(session, catalog, files, gate):
    # The last page's photo comes from a server that answers once the refusals are in:
    # the batch is still running whatever the machine's load.
    first_folder, second_folder = session.root / "first", session.root / "second"
    first_folder.mkdir()
    second_folder.mkdir()
    first = call_in_background(session, catalog, CATALOG_INTERFACE + ".PrintToDisk",
                               print_to_disk(first_folder))
    d.wait_until(lambda: any(first_folder.iterdir()) or first.poll() is not None,
                 "the first batch's first file")
    session.expect(first.poll() is None, "the first batch ended before the second call: %s" %
                   (first.stdout.read() if first.poll() is not None else ""))
    succeeded, answer = call(session, catalog, CATALOG_INTERFACE + ".PrintToDisk",
                             print_to_disk(second_folder))
    session.expect(not succeeded and "Print to Disk" in answer,
                   "the second PrintToDisk answered %r, not an error naming the running print "
                   "to disk" % answer)
    succeeded, answer = call(session, catalog, CATALOG_INTERFACE + ".Remove", "{}")
    session.expect(not succeeded and "Print to Disk" in answer,
                   "Remove during the batch answered %r, not an error naming it" % answer)
    gate.opened.set()
    with d.waiting_for("the first PrintToDisk to answer"):
        status = first.wait()
    session.expect(status == 0, "the first PrintToDisk answered %s: %s" % (
        status, first.stdout.read().strip()))
    whole, problems = whole_files(session, first_folder)
    session.expect(len(whole) == files and not problems,
                   "the first batch left %d whole files, not %d: %s" % (len(whole), files,
                                                                       problems[:3]))
    session.expect(not any(second_folder.iterdir()), "the refused batch wrote files")
    session.expect(len(session.entries(catalog)) == PAGES + 1, "the refused Remove removed photos")


def script_while_the_dialog_is_open(session, widgets, lumisk, catalog, files):
    window = session.wait_window("— Photo Catalog")
    window.activate()
    widgets.choose_menu(lumisk.pid, widgets.window(lumisk.pid, "Photo Catalog"),
                        ["File", "Print to Disk…"])
    dialog = session.wait_window("Choose a Folder")
    scripted = session.root / "scripted"
    scripted.mkdir()
    succeeded, answer = call(session, catalog, CATALOG_INTERFACE + ".PrintToDisk",
                             print_to_disk(scripted), seconds=180)
    session.expect(succeeded, "PrintToDisk with the folder dialog open failed: %s" % answer)
    users = session.root / "users"
    users.mkdir()
    dialog.activate()
    session.key("ctrl+a")
    session.type(str(users))
    session.key("Return")
    d.wait_until(lambda: len(list(users.glob("*.jpg"))) >= files or not lumisk.running(),
                 "the user's %d files after the script's batch" % files)
    d.check(lumisk.running(), "lumisk ended after the user's Print to Disk")
    whole, problems = whole_files(session, users)
    session.expect(len(whole) == files and not problems,
                   "the user's choice wrote %d whole files, not %d: %s" % (len(whole), files,
                                                                          problems[:3]))


def export_onto_a_taken_name(session, catalog):
    serial = session.entries(catalog)[0]
    entry = "%s/entry/%d" % (catalog, serial)
    folder = session.root / "exported"
    folder.mkdir()
    succeeded, answer = call(session, entry, ENTRY_INTERFACE + ".Export",
                             "{'File': <'%s'>}" % folder)
    session.expect(succeeded and len(list(folder.iterdir())) == 1,
                   "the first Export answered %r and wrote %s" % (answer,
                                                                  list(folder.iterdir())))
    written = next(folder.iterdir(), None)
    before = written.read_bytes() if written else b""
    started = time.monotonic()
    succeeded, answer = call(session, entry, ENTRY_INTERFACE + ".Export",
                             "{'File': <'%s'>}" % folder, seconds=20)
    session.expect(not succeeded and "Replacing" in answer,
                   "Export onto the same name without Replacing answered %r after %.1f s, not "
                   "an error naming Replacing" % (answer, time.monotonic() - started))
    session.expect(written and written.read_bytes() == before, "the file was written over")
    succeeded, answer = call(session, entry, ENTRY_INTERFACE + ".Export",
                             "{'File': <'%s'>, 'Replacing': <true>}" % folder)
    session.expect(succeeded, "Export with Replacing true answered %r" % answer)


def never_answering_web_photo(session, widgets, lumisk, server):
    # A catalog of the web photo alone, on a page of four print areas.
    catalog = session.front_catalog()
    count = len(session.entries(catalog))
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "PhotoSelection", "<[%s]>" % ", ".join(str(i) for i in range(count)))
    d.check(call(session, catalog, CATALOG_INTERFACE + ".Remove", "{}")[0], "Remove failed")
    d.wait_until(lambda: not session.entries(catalog), "an empty catalog")
    add_web_photo(session, widgets, lumisk, "http://127.0.0.1:%d/harbour.jpg" % server.port)
    d.wait_until(lambda: len(session.entries(catalog)) == 1, "the web photo in the catalog")

    folder = session.root / "web"
    folder.mkdir()
    bus = InProcessBus(session)
    batch = BackgroundCall(bus, catalog, CATALOG_INTERFACE + ".PrintToDisk", GLib.Variant(
        "(a{sv})", ({"Path": GLib.Variant("s", str(folder)),
                     "Resolution": GLib.Variant("d", 150.0)},)))
    cancel = widgets.wait(lumisk.pid, name="Cancel", role="push button",
                          what="the Cancel button of the progress sheet")
    # The program is judged against the bus daemon measured alongside: a machine so busy that
    # the daemon itself is slow to answer does not count against the program.
    slowest, machine = 0.0, 0.0
    for _ in range(10):
        machine = max(machine, bus.round_trip())
        started = time.monotonic()
        succeeded, answer = bus.call("/com/varnsoft/Lumisk", "com.varnsoft.Lumisk.Catalogs")
        slowest = max(slowest, time.monotonic() - started)
        session.expect(succeeded, "Catalogs answered %r during the batch" % answer)
        time.sleep(0.2)
    session.expect(slowest < 1.0 + machine,
                   "the bus took %.2f s to answer during the batch (the bus daemon %.2f s)" %
                   (slowest, machine))
    session.expect(batch.is_alive(), "the batch of the silent web photo ended by itself: %r" %
                   (batch.answer,))
    # The daemon is asked again and again while the batch winds down: a stall of the whole
    # machine in that time shows in its slowest answer.
    waiting = []
    probe = threading.Thread(target=lambda: waiting.extend(
        bus.round_trip() for _ in iter(batch.is_alive, False)), daemon=True)
    widgets.click(cancel)
    clicked = time.monotonic()
    probe.start()
    d.wait_until(lambda: not batch.is_alive(), "the batch to end after Cancel",
                 interval=0.01)
    probe.join()
    ended = batch.answered - clicked
    machine = max(waiting + [bus.round_trip()])
    session.expect(ended < 1.0 + machine, "the batch ended %.2f s after Cancel (the bus daemon "
                   "answered in %.2f s at its slowest meanwhile)" % (ended, machine))
    session.expect(lumisk.running(), "lumisk ended during the cancelled batch")


def body(session, args):
    widgets = Widgets(session)
    server = SilentServer()
    session.on_close(server.stop)
    template = Template(next(p for p in (session.build / "share/lumisk/Templates").glob(
        "*.vyxTemplate") if Template(p).document_id == TEMPLATE))
    # The photos and a web photo after them, a page each.
    files = (PAGES + 1) * len(template.areas_holding_photos())
    lumisk = session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog")
    photos = [d.make_photo(session.home / ("photo-%02d.jpg" % i), 900, 600,
                           "#%02x%02x80" % (20 * i, 200 - 15 * i)) for i in range(PAGES)]
    catalog = session.hand_over_photos(photos)
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % TEMPLATE)
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "LayoutArrangement", "<0.0>")

    gate = GatedServer(d.make_photo(session.home / "gated.jpg", 900, 600, "#3060a0"))
    session.on_close(lambda: (gate.opened.set(), gate.stop()))
    add_web_photo(session, widgets, lumisk, "http://127.0.0.1:%d/gated.jpg" % gate.port)
    d.wait_until(lambda: len(session.entries(catalog)) == PAGES + 1,
                 "the gated web photo in the catalog")
    overlapping_calls(session, catalog, files, gate)
    script_while_the_dialog_is_open(session, widgets, lumisk, catalog, files)
    export_onto_a_taken_name(session, catalog)
    never_answering_web_photo(session, widgets, lumisk, server)


if __name__ == "__main__":
    sys.exit(d.scenario("long_work_scripts", body))
