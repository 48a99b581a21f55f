"""A photo whose file goes away after it joined, and comes back.

Two photos join a catalog on "Full Page (Letter)", a page each. The first one's
file is deleted while another program is in front; back in lumisk, the change
test of the window's activation finds it missing and one alert says so. While
that alert is still up, the file is put back: a print to disk then writes both
photos, as they are.

The file is deleted again and the alert answered. Every output then leaves the
photo out and names it, with why, as a photo that cannot be read is left out:
a print to disk writes the other photo's file alone and its call fails naming
the photo; a print through the panel onto a queue of our own print server gives
the other photo's page alone and one sheet names the photo; an e-mail through
the user's mail bridge sends nothing and its call names the photo; an export of
the photo writes nothing and names it. No output shows the picture that stands
in for the photo on screen. Once the file is back and the window comes to the
front again, a print has both pages and an e-mail carries both pictures.
"""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import cups_server  # noqa: E402
import desktop as d  # noqa: E402
from cut_photo import answer_alert, another_program_in_front, page  # noqa: E402
from mail import BRIDGE, SETTINGS, MailServer  # noqa: E402
from printing import pdf_pages, print_with_panel  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
ENTRY_INTERFACE = "com.varnsoft.Lumisk.CatalogEntry"
TEMPLATE = "lumisk.template.full-page-letter"
GONE_COLOUR = (0xd0, 0x20, 0x20)
OTHER_COLOUR = (0x20, 0x30, 0xc0)
MISSING = "A photo's file can't be found."
LEFT_OUT = "Photos were left out"
WHY = "its file can't be found"


def hex_of(colour):
    return "#%02x%02x%02x" % colour


def call(session, path, method, arguments):
    """(succeeded, answer) of a gdbus call; long work is answered when it ends."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                             "--object-path", path, "--method", method, arguments,
                             "--timeout", "600"], env=session.env, capture_output=True, text=True)
    return result.returncode == 0, (result.stdout + result.stderr).strip()


def print_to_disk(session, catalog, folder):
    """(succeeded, answer, the colour in the middle of each file written, in order)."""
    folder.mkdir()
    succeeded, answer = call(session, catalog, CATALOG_INTERFACE + ".PrintToDisk",
                             "{'Path': <'%s'>, 'Format': <'PNG'>}" % folder)
    colours = []
    for path in sorted(folder.iterdir()):
        picture = d.Picture.of_file(path)
        colours.append(picture.pixel(picture.width // 2, picture.height // 2))
    return succeeded, answer, colours


def shows(colours, wanted):
    return len(colours) == len(wanted) and all(d.near(c, w) for c, w in zip(colours, wanted))


def body(session, args):
    lacking = cups_server.missing()
    if lacking:
        raise d.Skip("no print server of our own: " + ", ".join(lacking))
    server = cups_server.PrintServer(session.root / "cups", {"Paper": "Letter"}).start()
    session.on_close(server.stop)
    session.env["CUPS_SERVER"] = server.socket
    mail_server = MailServer().start()
    session.on_close(mail_server.stop)
    record = session.root / "bridge-arguments.txt"
    bridges = session.library("Mail Bridges")
    bridges.mkdir(parents=True, exist_ok=True)
    (bridges / "Recorder.txt").write_text(BRIDGE.format(record=record, port=mail_server.port))
    session.settings_path().parent.mkdir(parents=True, exist_ok=True)
    session.settings_path().write_text(SETTINGS)

    widgets = Widgets(session)
    lumisk = session.launch(env=ENVIRONMENT)
    window = session.wait_window("— Photo Catalog")
    # Another program put in front before the launch's Template Manager shows would lose
    # the keys to it.
    session.wait_window("^Template Manager$")
    gone = d.make_photo(session.home / "gone.jpg", 600, 800, hex_of(GONE_COLOUR))
    other = d.make_photo(session.home / "other.jpg", 600, 800, hex_of(OTHER_COLOUR))
    catalog = session.hand_over_photos([gone, other])
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % TEMPLATE)
    whole = gone.read_bytes()
    both = [GONE_COLOUR, OTHER_COLOUR]

    # Put back while the alert that it is missing is still up.
    with another_program_in_front(session, window, widgets, lumisk, alerting=True):
        gone.unlink()
    widgets.wait(lumisk.pid, name=lambda n: n.startswith(MISSING),
                 what="the alert that the photo's file can't be found")
    with another_program_in_front(session, window, widgets, lumisk, alerting=True):
        gone.write_bytes(whole)
    succeeded, answer, colours = print_to_disk(session, catalog, session.root / "put-back")
    session.expect(succeeded and shows(colours, both),
                   "print to disk once the file is back, its alert still up, answered %r and "
                   "wrote files showing %s, not both photos" % (answer, colours))
    answer_alert(session, widgets, lumisk, MISSING, gone.name)

    # Missing, its alert answered: every output leaves it out and names it.
    with another_program_in_front(session, window, widgets, lumisk, alerting=True):
        gone.unlink()
    answer_alert(session, widgets, lumisk, MISSING, gone.name)

    succeeded, answer, colours = print_to_disk(session, catalog, session.root / "missing")
    session.expect(not succeeded and str(gone) in answer and WHY in answer,
                   "print to disk of the missing photo answered %r, not an error naming it and "
                   "why" % answer)
    session.expect(shows(colours, [OTHER_COLOUR]), "print to disk of the missing photo wrote "
                   "files showing %s, not the other photo's alone" % colours)

    pdf = print_with_panel(session, server, TEMPLATE, catalog, window)
    sheet = widgets.wait(lumisk.pid, name=lambda n: LEFT_OUT in n,
                         what="the sheet saying the missing photo was left out")
    session.screenshot(session.artifacts / "left-out.png")
    named = widgets.find_all(lumisk.pid, name=lambda n: str(gone) in n)
    session.expect(named, "the sheet %r does not name %s" % (sheet.name, gone))
    pages = pdf_pages(session, pdf)
    session.expect(len(pages) == 1, "the print of the missing photo has %d pages, not the "
                                    "other photo's alone" % len(pages))
    session.expect(d.near(page(pdf, 1).pixel(153, 198), OTHER_COLOUR),
                   "the one page printed does not show the other photo")
    widgets.click(widgets.wait(lumisk.pid, name="OK", role="push button",
                               what="the sheet's OK button"))
    d.wait_until(lambda: not widgets.find_all(lumisk.pid, name=lambda n: LEFT_OUT in n),
                 "the sheet to close")

    succeeded, answer = call(session, catalog, CATALOG_INTERFACE + ".PrintToEmail", "{}")
    session.expect(not succeeded and str(gone) in answer and WHY in answer,
                   "the e-mail of the missing photo answered %r, not an error naming it and "
                   "why" % answer)
    session.expect(not mail_server.messages and not record.exists(),
                   "the e-mail of the missing photo was handed to the mail bridge")

    exported = session.root / "exported"
    exported.mkdir()
    serial = session.entries(catalog)[0]
    succeeded, answer = call(session, "%s/entry/%d" % (catalog, serial), ENTRY_INTERFACE +
                             ".Export", "{'File': <'%s'>}" % exported)
    session.expect(not succeeded and str(gone) in answer and WHY in answer,
                   "the export of the missing photo answered %r, not an error naming it and "
                   "why" % answer)
    session.expect(not list(exported.iterdir()), "the export of the missing photo wrote %s" %
                   [p.name for p in exported.iterdir()])

    # Back: the window's next activation finds it, and it is printed and sent again.
    with another_program_in_front(session, window, widgets, lumisk):
        gone.write_bytes(whole)
    pdf = print_with_panel(session, server, TEMPLATE, catalog, window)
    pages = pdf_pages(session, pdf)
    session.expect(len(pages) == 2, "the print once the file is back has %d pages, not 2" %
                   len(pages))
    session.expect(d.near(page(pdf, 1).pixel(153, 198), GONE_COLOUR),
                   "the first page once the file is back does not show its photo")
    succeeded, answer = call(session, catalog, CATALOG_INTERFACE + ".PrintToEmail", "{}")
    session.expect(succeeded, "the e-mail once the file is back answered %r" % answer)
    d.wait_until(lambda: mail_server.messages, "the mail the bridge sends once the file is back")
    attachments = [part for part in mail_server.messages[0].walk()
                   if part.get_content_disposition() == "attachment"]
    session.expect(len(attachments) == 2, "the mail once the file is back carries %d pictures, "
                                          "not 2" % len(attachments))


if __name__ == "__main__":
    sys.exit(d.scenario("missing_photo", body))
