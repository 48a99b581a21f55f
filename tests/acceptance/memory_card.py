"""Print to disk onto a memory card, as a camera user picks it: a FAT file system with no links
and no rename that refuses to replace, under FUSE (an image made by mkfs.vfat, mounted by fusefat
and unmounted here).

Scripted PrintToDisk into the card's root and into a folder on it: every file whole, nothing
hidden left in the folder and nothing beside it. A running number no name can follow
(2147483647): the files take fresh numbers, the damaged file is kept as ".ptdCounter.damaged" and
the window says which file it was. A running number that is a link: the call fails naming it, and
the file it points to keeps its bytes. Then lumisk is killed while it prints onto the card: what
the folder shows is whole, nothing is beside it, and the next print to disk, by a new lumisk,
removes what the kill left hidden. Last, the card is pulled while lumisk prints onto it, its mount
point left as an empty folder: the call fails naming the folder, not one page lands in the mount
point, and lumisk lets go of the card.
"""
import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from long_work_scripts import call, call_in_background, whole_files  # noqa: E402
from template_file import Template  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
TEMPLATE = "lumisk.template.four-up-letter"
PHOTOS = 3
FUSE_MAGIC = 0x65735546


class FatCard:
    """A FAT32 image mounted read-write by fusefat in `folder`/card; unmounted by unmount() or
    when the session closes. fusefat dies with the harness, and its auto_unmount helper then
    unmounts: no mount outlives the scenario."""

    def __init__(self, session, folder):
        lacking = [tool for tool in ("mkfs.vfat", "fusefat", "fusermount")
                   if not shutil.which(tool, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")]
        if not os.path.exists("/dev/fuse"):
            lacking.append("/dev/fuse")
        if lacking:
            # CI runs as the administrator with FUSE: there its absence is a fault.
            why = "no FAT card under FUSE here: %s missing" % ", ".join(lacking)
            if os.geteuid() == 0 or "CI" in os.environ:
                raise d.Failure(why)
            raise d.Skip(why)
        self.session = session
        self.image = folder / "card.img"
        self.root = folder / "card"
        self.root.mkdir()
        with open(self.image, "wb") as image:
            image.truncate(64 << 20)
        # FAT32: on FAT16 fusefat loses names in a folder that grows after renames.
        session.run(["mkfs.vfat", "-F", "32", self.image])
        self.fuse = session.start("fusefat", ["fusefat", "-f", "-s", "-o", "rw+,auto_unmount",
                                              self.image, self.root])
        session.on_close(self.unmount)
        d.wait_until(lambda: self.mounted() or self.fuse.poll() is not None, "the card")
        d.check(self.mounted(), "fusefat did not mount the card (see fusefat.log)")

    def mounted(self):
        statfs = subprocess.run(["stat", "-f", "-c", "%t", str(self.root)], capture_output=True,
                                text=True)
        return statfs.returncode == 0 and int(statfs.stdout.strip() or "0", 16) == FUSE_MAGIC

    def pull(self):
        """Unmounted lazily, as a user pulls a card: what holds it keeps it until it lets go,
        and the mount point is an empty folder of the disk meanwhile."""
        subprocess.run(["fusermount", "-u", "-z", str(self.root)], check=True,
                       capture_output=True)

    def unmount(self):
        if self.fuse.poll() is None:
            subprocess.run(["fusermount", "-u", "-z", str(self.root)], capture_output=True)
            self.fuse.wait(timeout=30)


def everything(folder):
    return sorted(p.name for p in folder.iterdir())


def numbered(first, count):
    return ["Vyx_Photo_%04d.jpg" % n for n in range(first, first + count)]


def prepared_catalog(session, photos):
    """The photos in the front catalog of the running lumisk, one a page."""
    catalog = session.hand_over_photos(photos)
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % TEMPLATE)
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "LayoutArrangement", "<0.0>")
    return catalog


def print_to_disk(session, catalog, folder, resolution=72):
    return call(session, catalog, CATALOG_INTERFACE + ".PrintToDisk",
                "{'Path': <'%s'>, 'Resolution': <%.1f>}" % (folder, resolution), seconds=120)


def expect_whole(session, folder, count, what):
    whole, problems = whole_files(session, folder)
    session.expect(not problems and len(whole) == count,
                   "%s holds %d whole files, not %d: %s" % (what, len(whole), count, problems[:3]))


def body(session, args):
    widgets = Widgets(session)
    template = Template(next(p for p in (session.build / "share/lumisk/Templates").glob(
        "*.vyxTemplate") if Template(p).document_id == TEMPLATE))
    # One photo a page: each gives a file for every area.
    files = PHOTOS * len(template.areas_holding_photos())
    photos = [d.make_photo(session.home / ("photo-%d.jpg" % i), 900, 600,
                           "#%02x%02x60" % (60 + 50 * i, 200 - 40 * i)) for i in range(PHOTOS)]
    outside = session.root / "outside"
    outside.mkdir()
    card = FatCard(session, outside)
    counter = session.library(".ptdCounter")

    lumisk = session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog")
    catalog = prepared_catalog(session, photos)

    # The card's root, then a folder on it.
    folder = card.root / "DCIM"
    folder.mkdir()
    for where in (card.root, folder):
        succeeded, answer = print_to_disk(session, catalog, where)
        session.expect(succeeded, "PrintToDisk into %s answered %s" % (where, answer))
    session.expect(everything(card.root) == ["DCIM"] + numbered(1, files),
                   "the card's root holds %s" % everything(card.root))
    expect_whole(session, folder, files, "the folder on the card")
    session.expect(everything(outside) == ["card", "card.img"],
                   "beside the card: %s" % everything(outside))

    # A running number no name can follow.
    counter.write_text("2147483647")
    again = card.root / "again"
    again.mkdir()
    succeeded, answer = print_to_disk(session, catalog, again)
    session.expect(succeeded, "PrintToDisk with a damaged counter answered %s" % answer)
    session.expect(everything(again) == numbered(1, files),
                   "with a damaged counter the folder holds %s" % everything(again))
    kept = counter.with_name(".ptdCounter.damaged")
    session.expect(kept.exists() and kept.read_text() == "2147483647",
                   "the damaged counter was not kept: %s" % sorted(os.listdir(counter.parent)))
    with d.waiting_for("the alert telling the user of the damaged counter"):
        alert = widgets.window(lumisk.pid, "An error occurred")
    named = widgets.find_all(lumisk.pid, name=lambda text: str(counter) in text, within=alert)
    session.expect(bool(named), "the alert does not name %s" % counter)
    widgets.click(widgets.wait(lumisk.pid, name="OK", role="push button", within=alert,
                               what="the alert's OK button"))

    # A running number that is a link: nothing is written, through it or at all.
    target = session.root / "elsewhere"
    target.write_text("7")
    counter.unlink()
    counter.symlink_to(target)
    refused = card.root / "refused"
    refused.mkdir()
    succeeded, answer = print_to_disk(session, catalog, refused)
    session.expect(not succeeded and str(counter) in answer,
                   "PrintToDisk with a linked counter answered %r" % answer)
    session.expect(target.read_text() == "7", "the counter was written through its link")
    session.expect(everything(refused) == [], "with a linked counter: %s" % everything(refused))
    counter.unlink()
    counter.write_text("100")

    # Killed while it prints onto the card.
    killed = card.root / "killed"
    killed.mkdir()
    subprocess.Popen(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                      "--object-path", catalog, "--method", CATALOG_INTERFACE + ".PrintToDisk",
                      "{'Path': <'%s'>, 'Resolution': <600.0>}" % killed, "--timeout", "600"],
                     env=session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d.wait_until(lambda: any(not p.name.startswith(".") for p in killed.iterdir())
                 or not lumisk.running(), "the first file of the batch to be killed")
    os.kill(lumisk.pid, signal.SIGKILL)
    lumisk.wait_exit("SIGKILL")
    visible = [p for p in killed.iterdir() if not p.name.startswith(".")]
    _, wrong = d.read_images(visible)
    session.expect(visible and not wrong,
                   "the kill left damaged files: %s" % list(wrong.items())[:3])
    session.expect(everything(card.root) == ["DCIM"] + numbered(1, files) +
                   ["again", "killed", "refused"],
                   "the kill left beside its folder: %s" % everything(card.root))

    # The next print to disk, by a new lumisk, removes what the kill left hidden.
    session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog")
    catalog = prepared_catalog(session, photos)
    succeeded, answer = print_to_disk(session, catalog, killed)
    session.expect(succeeded, "PrintToDisk after the kill answered %s" % answer)
    # A name's marker the kill caught empty, as it was being made, tells no maker: it stays
    # until it is a day old, and costs a number, never a file.
    for marker in killed.glob(".lumisk-name-*"):
        if marker.stat().st_size == 0:
            marker.unlink()
    expect_whole(session, killed, len(visible) + files, "the folder of the killed batch")

    # The card pulled while lumisk prints onto it.
    pulled = card.root / "pulled"
    pulled.mkdir()
    answer = call_in_background(session, catalog, CATALOG_INTERFACE + ".PrintToDisk",
                                "{'Path': <'%s'>, 'Resolution': <600.0>}" % pulled)
    d.wait_until(lambda: any(not p.name.startswith(".") for p in pulled.iterdir())
                 or answer.poll() is not None, "the first file of the batch to be pulled")
    card.pull()
    with d.waiting_for("PrintToDisk onto the pulled card to answer"):
        said, _ = answer.communicate()
    session.expect(answer.returncode != 0 and str(pulled) in said,
                   "PrintToDisk onto the pulled card answered %r" % said.strip())
    session.expect(everything(card.root) == [],
                   "the mount point of the pulled card holds %s" % everything(card.root))
    d.wait_until(lambda: card.fuse.poll() is not None, "lumisk to let go of the pulled card")


if __name__ == "__main__":
    sys.exit(d.scenario("memory_card", body))
