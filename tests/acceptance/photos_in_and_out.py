"""Photos in and out, with the installed program.

The tree that `cmake --install` makes is started from a temporary prefix; a
second `lumisk a.jpg ... f.jpg` hands six photos to it; then, by the README's
D-Bus scripting, every shipped template in turn becomes the master and the
layout is printed to disk. Each print area that holds a photo gives one file
per page, at the area's size and the chosen resolution, readable by tools that
share no code with lumisk.
"""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop as d  # noqa: E402
from template_file import Template  # noqa: E402

CATALOG_INTERFACE = "com.varnsoft.Lumisk.Catalog"
COLOURS = ["#e03020", "#20a040", "#2040d0", "#e0c020", "#20c0c0", "#c020c0"]
RESOLUTION = 100
# Every format the exporter offers for print to disk takes its turn.
FORMATS = ["JPEG", "PNG", "TIFF"]


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def install(session, cmake):
    prefix = session.root / "prefix"
    session.run([cmake, "--install", session.build, "--prefix", prefix])
    binary = prefix / "bin" / "lumisk"
    d.check(binary.exists(), "the installed tree has no bin/lumisk")
    return prefix, binary


def read_back(paths, format_name, area, cell, expected_pixels):
    """Problems with the files of one print area, as an independent reader sees them; empty
    when none."""
    # The centre of a photo cell in the area: a page's centre may fall between cells.
    fx = (cell.left + cell.width / 2 - area.left) / area.width
    fy = (area.top - (cell.bottom + cell.height / 2)) / area.height
    centre = "p{min(floor(w*%f),w-1),min(floor(h*%f),h-1)}" % (fx, fy)
    read, wrong = d.read_images(paths, "%w", "%h", "%x", "%y", "%U", "%[channels]", *(
        "%%[fx:int(255*%s.%s+0.5)]" % (centre, c) for c in "rgb"))
    problems = ["an independent reader cannot read %s: %s" % (path.name, why)
                for path, why in wrong.items()]
    for path in paths:
        if path not in read:
            continue
        width, height, x_res, y_res, units, channels, r, g, b = read[path]
        width, height, x_res, y_res = int(width), int(height), float(x_res), float(y_res)
        if abs(width - expected_pixels[0]) > 1 or abs(height - expected_pixels[1]) > 1:
            problems.append("%s is %dx%d pixels, not %dx%d for an area of %gx%g pt at %d dpi" % (
                path.name, width, height, expected_pixels[0], expected_pixels[1], area.width,
                area.height, RESOLUTION))
        per_inch = 2.54 if units == "PixelsPerCentimeter" else 1
        # The resolution chosen, the same across and down.
        if abs(x_res * per_inch - RESOLUTION) > 0.05 or abs(y_res * per_inch - RESOLUTION) > 0.05:
            problems.append("%s records %.2f x %.2f dpi (%s %s %s), not %d" % (
                path.name, x_res * per_inch, y_res * per_inch, x_res, y_res, units, RESOLUTION))
        if channels.endswith("a"):
            problems.append("%s has an alpha channel (%s); a print is opaque" % (path.name,
                                                                                channels))
        if format_name == "TIFF":
            strict = subprocess.run(["tiffinfo", str(path)], capture_output=True, text=True)
            if strict.returncode != 0 or strict.stderr.strip():
                problems.append("libtiff reports on %s: %s" % (path.name,
                                                               strict.stderr.strip()[:300]))
        if format_name == "JPEG":
            meta = subprocess.run(["exiv2", "-pa", str(path)], capture_output=True, text=True)
            if "error" in meta.stderr.lower():
                problems.append("exiv2 reports on %s: %s" % (path.name, meta.stderr.strip()[:300]))
        seen = (int(r), int(g), int(b))
        if not any(d.near(seen, hex_rgb(c), 50) for c in COLOURS):
            problems.append("%s shows %s at the centre of its photo cell %s, none of the "
                            "photos" % (path.name, seen, cell))
    return problems


def body(session, args):
    prefix, binary = install(session, args.cmake)
    templates = sorted((Template(p) for p in (prefix / "share/lumisk/Templates").glob(
        "*.vyxTemplate")), key=lambda t: t.name)
    d.check(len(templates) >= 1, "no shipped templates in the installed tree")

    lumisk = session.launch(binary=binary)
    session.wait_window("— Photo Catalog")
    photos = [d.make_photo(session.home / ("%s.jpg" % letter), 900, 600, colour)
              for letter, colour in zip("abcdef", COLOURS)]
    second = session.launch(*photos, binary=binary)
    session.expect(second.wait_exit("handing over six photos") == 0,
                   "the second lumisk did not end well after handing over")
    catalog = session.front_catalog()
    d.wait_until(lambda: len(session.entries(catalog)) == 6, "six photos in the catalog")
    # One photo a page: every cell of a page shows the same photo, six pages.
    session.gdbus_call(catalog, "org.freedesktop.DBus.Properties.Set", CATALOG_INTERFACE,
                       "LayoutArrangement", "<0.0>")

    printable = 0
    for index, template in enumerate(templates):
        areas = template.areas_holding_photos()
        if not session.expect(areas, "%s has no print area holding a photo: nothing to print "
                                     "to disk" % template.name):
            continue
        # Each format in turn, over the templates that can print to disk.
        format_name = FORMATS[printable % len(FORMATS)]
        printable += 1
        folder = session.root / ("out-%02d" % index)
        folder.mkdir()
        session.gdbus_call(catalog, CATALOG_INTERFACE + ".SelectMasterTemplate",
                           "{'DocumentID': <'%s'>}" % template.document_id)
        answer = session.run(["gdbus", "call", "--session", "--dest", "com.varnsoft.Lumisk",
                              "--object-path", catalog, "--method",
                              CATALOG_INTERFACE + ".PrintToDisk",
                              "{'Path': <'%s'>, 'Format': <'%s'>, 'Resolution': <%d.0>}" % (
                                  folder, format_name, RESOLUTION)], check=False)
        files = sorted(folder.iterdir())
        label = "%s (%s)" % (template.name, format_name)
        if not session.expect(len(files) == 6 * len(areas),
                              "%s wrote %d files, not %d (6 pages x %d areas); the call answered "
                              "%s" % (label, len(files), 6 * len(areas), len(areas),
                                      answer.strip())):
            continue
        problems = []
        for number, area in enumerate(areas):
            expected = (round((area.width - 2) * RESOLUTION / 72),
                        round((area.height - 2) * RESOLUTION / 72))
            problems += read_back(files[number::len(areas)], format_name, area,
                                  template.first_cell_in(area), expected)
        session.expect(not problems, "%s: %d problem(s) in %d files, first: %s" % (
            label, len(problems), len(files), "; ".join(problems[:2])))
    d.check(lumisk.running(), "lumisk ended during the scenario")


if __name__ == "__main__":
    sys.exit(d.scenario("photos_in_and_out", body))
