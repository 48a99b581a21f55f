#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what a desktop needs of it: the
binaries and shared files, the scripting interfaces, a desktop entry and software-centre data
that their validators pass, the icons they name at every size, and file types that the
desktop's own tools tell by name and by content."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "acceptance"))
from template_file import Template  # noqa: E402

# The template a new catalog lays out on: a tree without it has no default.
DEFAULT_TEMPLATE = "lumisk.template.full-page-letter"

cmake, build = sys.argv[1], sys.argv[2]
SOURCE = Path(__file__).resolve().parents[2]
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
CATALOG_TYPE = "application/x-lumisk-catalog"
TEMPLATE_TYPE = "application/x-lumisk-template"
failures = []


def fail(text):
    failures.append(text)


# The tools run on an account of their own: none of them reads or writes the user's
# folders, nor reaches the user's session bus.
ACCOUNT = Path(tempfile.mkdtemp(prefix="lumisk-install-home-"))
TOOLS_ENV = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_"))}
TOOLS_ENV.update(HOME=str(ACCOUNT), XDG_CONFIG_HOME=str(ACCOUNT / ".config"),
                 XDG_CACHE_HOME=str(ACCOUNT / ".cache"), XDG_DATA_HOME=str(ACCOUNT / ".local/share"),
                 DBUS_SESSION_BUS_ADDRESS="disabled:")


def run(argv, env=None):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True,
                          env=env or TOOLS_ENV)


def desktop_entry(path):
    keys, group = {}, None
    for line in path.read_text().splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line:
            key, value = line.split("=", 1)
            keys[key.strip()] = value.strip()
    return keys


def check_files(root):
    for wanted in ["bin/lumisk", "lib/libFormwell.so", "lib/libLumiskPlatform.so",
                   "share/lumisk/Templates", "share/applications/lumisk.desktop"]:
        if not (root / wanted).exists():
            fail("missing " + wanted)
    # Every shipped template and mask, byte for byte, not only their folders.
    for folder, pattern in (("Templates", "*.vyxTemplate"), ("Masks", "*.jpg")):
        built = {p.name: p.read_bytes()
                 for p in (Path(build) / "share/lumisk" / folder).glob(pattern)}
        installed = {p.name: p.read_bytes()
                     for p in (root / "share/lumisk" / folder).glob(pattern)}
        if not built:
            fail("the build holds no shipped %s" % folder)
        for name in sorted(set(built) - set(installed)):
            fail("share/lumisk/%s/%s is not installed" % (folder, name))
        for name in sorted(n for n in set(built) & set(installed) if built[n] != installed[n]):
            fail("share/lumisk/%s/%s differs from the build's" % (folder, name))
    ids = []
    for path in sorted((root / "share/lumisk/Templates").glob("*.vyxTemplate")):
        try:
            ids.append(Template(path).document_id)
        except (ValueError, KeyError, IndexError, struct.error) as unreadable:
            fail("%s cannot be read: %s" % (path.name, unreadable))
    if DEFAULT_TEMPLATE not in ids:
        fail("no installed template is the default %s (found %s)" % (
            DEFAULT_TEMPLATE, ids))
    interfaces = root / "share/dbus-1/interfaces"
    for name in ["com.varnsoft.Lumisk", "com.varnsoft.Lumisk.Catalog",
                 "com.varnsoft.Lumisk.CatalogEntry"]:
        path = interfaces / (name + ".xml")
        if not path.exists():
            fail("missing " + str(path.relative_to(root)))
            continue
        node = ET.parse(path).getroot()
        if [i.get("name") for i in node.findall("interface")] != [name]:
            fail(path.name + " does not describe " + name)


def check_validators(entry_path, metainfo_path):
    result = run(["desktop-file-validate", entry_path])
    # Hints and warnings count too: it prints nothing for an entry without fault.
    if result.returncode != 0 or result.stdout.strip() or result.stderr.strip():
        fail("desktop-file-validate: " + (result.stdout + result.stderr).strip())
    result = run(["appstreamcli", "validate", "--no-net", "--no-color", metainfo_path])
    if result.returncode != 0:
        fail("appstreamcli validate: " + (result.stdout + result.stderr).strip())


def check_metainfo(root, entry, metainfo_path):
    component = ET.parse(metainfo_path).getroot()
    launchables = [l.text for l in component.findall("launchable")
                   if l.get("type") == "desktop-id"]
    if not launchables or not all((root / "share/applications" / l).exists()
                                  for l in launchables):
        fail("the metainfo launches %s, not an installed desktop entry" % launchables)
    offered = set(filter(None, entry.get("MimeType", "").split(";")))
    provided = {m.text for m in component.findall("provides/mediatype")}
    if provided != offered:
        fail("the metainfo provides %s, the desktop entry offers %s" % (sorted(provided),
                                                                          sorted(offered)))
    for field in ("name", "summary", "description", "categories", "content_rating"):
        if component.find(field) is None:
            fail("the metainfo has no " + field)
    return [i.text for i in component.findall("icon") if i.get("type") == "stock"]


def image_size(path):
    result = run(["identify", "-format", "%w %h", path])
    return tuple(map(int, result.stdout.split())) if result.returncode == 0 else None


def drawing_matches_pixels(svg, png, size):
    """Whether the scalable drawing, rendered by an independent reader, shows what the PNG
    does."""
    with tempfile.TemporaryDirectory() as folder:
        rendered = Path(folder) / "rendered.png"
        if run(["rsvg-convert", "-w", size, "-h", size, "-o", rendered, svg]).returncode != 0:
            return False
        result = run(["compare", "-metric", "MAE", rendered, png, "null:"])
        found = re.search(r"\(([0-9.e-]+)\)", result.stderr)
        return found is not None and float(found.group(1)) < 0.02


def check_icons(root, names):
    """Every icon at every size, as a PNG of that size and as a scalable drawing."""
    theme = root / "share/icons/hicolor"
    for context, name in names:
        for size in ICON_SIZES:
            png = theme / ("%dx%d" % (size, size)) / context / (name + ".png")
            if not png.exists():
                fail("missing " + str(png.relative_to(root)))
            elif image_size(png) != (size, size):
                fail("%s is %s pixels" % (png.relative_to(root), image_size(png)))
        svg = theme / "scalable" / context / (name + ".svg")
        if not svg.exists():
            fail("missing " + str(svg.relative_to(root)))
        elif not drawing_matches_pixels(svg, theme / "256x256" / context / (name + ".png"), 256):
            fail(str(svg.relative_to(root)) + " does not show what its PNGs show")


def mime_types(root):
    """The package's types, each with the icon it names."""
    packages = list((root / "share/mime/packages").glob("*.xml"))
    if len(packages) != 1:
        fail("the installed tree holds %d file type packages" % len(packages))
        return {}
    types = {}
    for node in ET.parse(packages[0]).getroot().findall(MIME_NS + "mime-type"):
        icon = node.find(MIME_NS + "icon")
        types[node.get("type")] = (icon.get("name") if icon is not None
                                   else node.get("type").replace("/", "-"))
    return types


def check_file_types(root, entry, types):
    """The desktop's tools tell catalogs and templates by name and, without one, by content,
    with only the installed package's types in a private data folder."""
    offered = set(filter(None, entry.get("MimeType", "").split(";")))
    for name in types:
        if name not in offered:
            fail("the desktop entry does not offer Lumisk for " + name)
    data = root / "share"
    env = dict(TOOLS_ENV, XDG_DATA_HOME=str(data), XDG_DATA_DIRS="/usr/share",
               XDG_CURRENT_DESKTOP="GNOME")
    result = run(["update-mime-database", data / "mime"], env=env)
    if result.returncode != 0:
        fail("update-mime-database: " + result.stderr.strip())
        return
    templates = sorted((data / "lumisk/Templates").rglob("*.vyxTemplate"))
    if not templates:
        fail("no shipped template to tell")
        return
    samples = Path(tempfile.mkdtemp(prefix="lumisk-types-"))
    try:
        cases = []
        for source, named, wanted in (
                (SOURCE / "fuzz/corpus/CatalogFileFuzz/full.lumisk", "Trip.lumisk", CATALOG_TYPE),
                (templates[0], "Postcard.vyxTemplate", TEMPLATE_TYPE)):
            shutil.copy(source, samples / named)
            shutil.copy(source, samples / named.split(".")[0])
            cases += [(named, wanted), (named.split(".")[0], wanted)]
        photo = samples / "photo.jpg"
        run(["convert", "-size", "8x8", "xc:teal", photo])
        cases.append((photo.name, "image/jpeg"))
        for named, wanted in cases:
            answer = run(["xdg-mime", "query", "filetype", samples / named], env=env)
            if answer.stdout.strip() != wanted:
                fail("xdg-mime tells %s as %r, not %s" % (named, answer.stdout.strip(), wanted))
    finally:
        shutil.rmtree(samples, ignore_errors=True)


with tempfile.TemporaryDirectory() as prefix:
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    root = Path(prefix)
    check_files(root)
    entry_path = root / "share/applications/lumisk.desktop"
    metainfo_path = root / "share/metainfo/com.varnsoft.lumisk.metainfo.xml"
    if entry_path.exists() and metainfo_path.exists():
        entry = desktop_entry(entry_path)
        check_validators(entry_path, metainfo_path)
        stock_icons = check_metainfo(root, entry, metainfo_path)
        if not entry.get("Icon") or stock_icons != [entry.get("Icon")]:
            fail("the desktop entry names the icon %r, the metainfo %s" % (entry.get("Icon"),
                                                                          stock_icons))
        types = mime_types(root)
        icons = [("apps", entry.get("Icon"))] if entry.get("Icon") else []
        check_icons(root, icons + [("mimetypes", icon) for icon in types.values()])
        check_file_types(root, entry, types)
    else:
        fail("missing the desktop entry or the metainfo")
    shutil.rmtree(ACCOUNT, ignore_errors=True)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)
