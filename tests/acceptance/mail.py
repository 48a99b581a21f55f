"""Print to E-mail through a mail bridge of the user's own.

The user's bridge script records what lumisk hands it and, as a mail program
would, sends the images as attachments to a mail server (a local one that the
harness runs). File > Print to E-mail… with Small (320 × 240) chosen in the
sheet, once with each quality, Low, Medium and High: one image per print area
holding a photo arrives, each within the chosen size and filling it, each a
JPEG a person would still call usable, and the JPEG quality read back rises
from Low to Medium to High. Before that, with "Full Page (Letter)" the master,
the sheet shows at its first choices the images it will make and about how
many bytes: three a pixel of each 610 x 790 point area at 640 x 480 (370.6 x
480 pixels), times 0.16, for each photo.
"""
import email
import socket
import subprocess
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from template_file import Template  # noqa: E402
from widgets import ENVIRONMENT, Widgets  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
TEMPLATE = "lumisk.template.four-up-letter"
FULL_PAGE = "lumisk.template.full-page-letter"
# Two photos on "Full Page (Letter)" at 640 x 480 and the 0.16 of the sheet's
# first quality: 2 x 85393 bytes.
FULL_PAGE_ESTIMATE = ("2", "166.8 KB")
SMALL = (320, 240)
PHOTOS = [("harbour", "#3070b0"), ("market", "#c06030")]

BRIDGE = r"""#!/bin/sh
# Records what it is handed, then mails the images as a mail program would.
record={record}
: > "$record"
for word in @ATTACHMENTS@; do
    printf '%s\n' "${{word%,}}" >> "$record"
done
exec /usr/bin/python3 - {port} "$record" @SUBJECT@ <<'EOF'
import smtplib, sys
from email.message import EmailMessage
message = EmailMessage()
message["Subject"] = sys.argv[3]
message["From"], message["To"] = "me@localhost", "friend@localhost"
message.set_content("Photos")
for path in open(sys.argv[2]).read().split("\n"):
    if path:
        with open(path, "rb") as image:
            message.add_attachment(image.read(), maintype="image", subtype="jpeg",
                                   filename=path.rsplit("/", 1)[-1])
with smtplib.SMTP("127.0.0.1", int(sys.argv[1]), timeout=30) as server:
    server.send_message(message)
EOF
"""

SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>prefNotificationMailerKey</key>
    <string>Recorder</string>
</dict>
</plist>
"""


class MailServer:
    """An SMTP server on 127.0.0.1 that keeps every message it is given."""

    def __init__(self):
        from aiosmtpd.controller import Controller
        self.messages = []
        self.arrived = threading.Event()
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        self.controller = Controller(self, hostname="127.0.0.1", port=self.port)

    async def handle_DATA(self, server, session, envelope):
        self.messages.append(email.message_from_bytes(envelope.original_content))
        self.arrived.set()
        return "250 OK"

    def start(self):
        self.controller.start()
        return self

    def stop(self):
        self.controller.stop()


def choose_in_popup(session, widgets, combo, ups):
    widgets.click(combo)
    session.key(*(["Up"] * ups), "Return")


# The quality pop-up, top to bottom; the sheet opens on its last item.
QUALITIES = ["Low", "Medium", "High"]


def send_with_quality(session, widgets, lumisk, frame, quality):
    """File > Print to E-mail… with Small and the quality, then Compose."""
    widgets.choose_menu(lumisk.pid, frame, ["File", "Print to E-mail…"])
    sheet = widgets.wait(lumisk.pid, name="Print to E-mail", what="the Print to E-mail sheet",
                         role=None)
    choose_in_popup(session, widgets, widgets.wait(lumisk.pid, name="Medium (640 × 480)",
                                                   role="combo box", within=sheet), 1)
    widgets.wait(lumisk.pid, name="Small (320 × 240)", role="combo box", within=sheet)
    ups = len(QUALITIES) - 1 - QUALITIES.index(quality)
    choose_in_popup(session, widgets, widgets.wait(lumisk.pid, name=QUALITIES[-1],
                                                   role="combo box", within=sheet), ups)
    widgets.wait(lumisk.pid, name=quality, role="combo box", within=sheet,
                 what="%s chosen in the quality pop-up" % quality)
    widgets.click(widgets.wait(lumisk.pid, name="Compose", role="push button", within=sheet))


def check_estimate(session, widgets, lumisk, frame, catalog):
    """With Full Page (Letter) the master, the sheet opens on its estimate."""
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % FULL_PAGE)
    widgets.choose_menu(lumisk.pid, frame, ["File", "Print to E-mail…"])
    sheet = widgets.wait(lumisk.pid, name="Print to E-mail", what="the Print to E-mail sheet",
                         role=None)
    count, size = FULL_PAGE_ESTIMATE
    for shown, what in ((count, "images"), (size, "estimated size")):
        widgets.wait(lumisk.pid, name=shown, role="label", within=sheet,
                     what="the sheet's %s %s" % (what, shown))
    widgets.click(widgets.wait(lumisk.pid, name="Cancel", role="push button", within=sheet))
    d.wait_until(lambda: not widgets.find_all(lumisk.pid, name="Compose", role="push button"),
                 "the Print to E-mail sheet to close after Cancel")


def jpeg_quality(path):
    out = subprocess.run(["identify", "-format", "%Q", str(path)], capture_output=True,
                         text=True).stdout.strip()
    return int(out) if out.isdigit() else None


def body(session, args):
    widgets = Widgets(session)
    server = MailServer().start()
    session.on_close(server.stop)
    record = session.root / "bridge-arguments.txt"
    bridges = session.library("Mail Bridges")
    bridges.mkdir(parents=True, exist_ok=True)
    (bridges / "Recorder.txt").write_text(BRIDGE.format(record=record, port=server.port))
    session.settings_path().parent.mkdir(parents=True, exist_ok=True)
    session.settings_path().write_text(SETTINGS)
    template = Template(next(p for p in (session.build / "share/lumisk/Templates").glob(
        "*.vyxTemplate") if Template(p).document_id == TEMPLATE))
    areas = template.areas_holding_photos()
    expected = len(PHOTOS) * len(areas)

    lumisk = session.launch(env=ENVIRONMENT)
    session.wait_window("— Photo Catalog")
    # The window's catalog is on the bus from its opening: once the program is
    # on the bus, its object answers before any script has listed the catalogs.
    d.wait_until(session.bus_name_owned, "lumisk on the session bus")
    introspected = session.run(["gdbus", "introspect", "--session", "--dest",
                                "com.varnsoft.Lumisk", "--object-path",
                                "/com/varnsoft/Lumisk/catalog/1"], check=False)
    session.expect(CATALOG_INTERFACE in introspected,
                   "the first catalog has no object on the bus before it is listed: %r"
                   % introspected[:200])
    photos = [d.make_photo(session.home / (name + ".jpg"), 1200, 900, colour)
              for name, colour in PHOTOS]
    catalog = session.hand_over_photos(photos)

    window = session.wait_window("— Photo Catalog")
    window.activate()
    frame = widgets.window(lumisk.pid, "Photo Catalog")
    check_estimate(session, widgets, lumisk, frame, catalog)
    session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                       "{'DocumentID': <'%s'>}" % TEMPLATE)
    received = session.root / "received"
    received.mkdir()
    qualities = {}
    for quality in QUALITIES:
        sent = len(server.messages)
        send_with_quality(session, widgets, lumisk, frame, quality)
        d.wait_until(lambda: len(server.messages) > sent, "the mail the bridge sends with "
                     + quality)
        handed = [line for line in record.read_text().splitlines() if line]
        session.expect(len(handed) == expected, "%s: the bridge was handed %d images, not %d "
                                                "(%d pages x %d print areas)" % (
                                                    quality, len(handed), expected,
                                                    len(PHOTOS), len(areas)))
        attachments = [part for part in server.messages[sent].walk()
                       if part.get_content_disposition() == "attachment"]
        session.expect(len(attachments) == len(handed), "%s: the mail holds %d images, not the "
                                                        "%d handed over" % (
                                                            quality, len(attachments),
                                                            len(handed)))
        folder = received / quality
        folder.mkdir()
        fills, too_large, read = [], [], set()
        for part in attachments:
            path = folder / part.get_filename()
            path.write_bytes(part.get_payload(decode=True))
            width, height = d.image_info(path)[:2]
            if width > SMALL[0] or height > SMALL[1]:
                too_large.append("%s %dx%d" % (path.name, width, height))
            fills.append(max(width / SMALL[0], height / SMALL[1]))
            read.add(jpeg_quality(path))
        session.expect(not too_large, "%s: images larger than the chosen %dx%d: %s" % (
            quality, *SMALL, too_large))
        session.expect(fills and max(fills) >= 0.95,
                       "%s: the largest image fills only %.0f%% of the chosen %dx%d" % (
                           quality, 100 * max(fills or [0]), *SMALL))
        session.expect(len(read) == 1 and None not in read,
                       "%s: the images do not share one JPEG quality: %s" % (quality, read))
        qualities[quality] = min(read, key=lambda q: q or 0)

    read_back = [qualities.get(q) for q in QUALITIES]
    session.expect(None not in read_back and read_back[0] >= 30,
                   "Low must still give a usable picture; JPEG qualities read back: %s"
                   % qualities)
    session.expect(None not in read_back and read_back == sorted(set(read_back)),
                   "the JPEG qualities do not rise from Low to Medium to High: %s" % qualities)


if __name__ == "__main__":
    sys.exit(d.scenario("mail", body))
