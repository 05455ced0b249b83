"""What an installation of Kalventa holds: the one list the install and the
package tests check against. Paths are relative to the installation prefix
(/usr in the package)."""

import os
import shlex
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DATA_FILES = ("persent.txt", "topozn.txt", "textart.bmp")
METAINFO = "share/metainfo/io.github.kalventa.kalventa.metainfo.xml"
DESKTOP_ENTRY = "share/applications/kalventa.desktop"
START_HELPER = "libexec/kalventa/kalventa-start"
SOURCE_DIR = os.environ.get("KALVENTA_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

INSTALLED = [
    "bin/kalventa",
    "bin/kalventa-register",
    START_HELPER,
    "share/man/man1/kalventa.1",
    "share/man/man1/kalventa-register.1",
    DESKTOP_ENTRY,
    METAINFO,
    "share/icons/hicolor/scalable/apps/kalventa.svg",
    *(f"share/icons/hicolor/{n}x{n}/apps/kalventa.png" for n in ICON_SIZES),
    *(f"share/kalventa/{name}" for name in DATA_FILES),
]

# The batch program and its manual page. Required only while the build has
# that program (the tests are told by KALVENTA_HAS_BATCH); once it is merged
# for good this list joins INSTALLED.
BATCH = [
    "bin/kalventa-batch",
    "share/man/man1/kalventa-batch.1",
]

# What only the package adds: its copyright and changelog.
PACKAGE_ONLY = [
    "usr/share/doc/kalventa/copyright",
    "usr/share/doc/kalventa/changelog.gz",
]


def has_batch():
    return os.environ.get("KALVENTA_HAS_BATCH") == "1"


def installed_files():
    """The files `cmake --install` puts under the prefix."""
    return sorted(INSTALLED + (BATCH if has_batch() else []))


def package_files():
    """The files the package holds: under /usr, manual pages compressed."""
    files = ["usr/" + path + (".gz" if path.startswith("share/man/") else "")
             for path in installed_files()]
    return sorted(files + PACKAGE_ONLY)


def files_under(root):
    """Every file and link under root, relative to it (folders left out)."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def png_size(path):
    """The width and height a PNG file declares, or None if it is no PNG."""
    with open(path, "rb") as picture:
        header = picture.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", header[16:24])


def check_icons(test, prefix):
    """Each icon of the theme is a PNG of its folder's size; the scalable one
    is an SVG picture."""
    for n in ICON_SIZES:
        path = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/kalventa.png")
        test.assertEqual(png_size(path), (n, n), path)
    root = ElementTree.parse(os.path.join(prefix, "share/icons/hicolor/scalable/apps/kalventa.svg")).getroot()
    test.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
    test.assertTrue(root.get("viewBox"))


def run(command, **options):
    """Runs a command; its output (both streams) is returned with its exit code."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, **options)
    return result.returncode, result.stdout


def desktop_entry_values(path):
    """The keys of the [Desktop Entry] group."""
    values = {}
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.rstrip("\n")
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                values[key] = value
    return values


def desktop_entry_command(path):
    """The entry's command line as the arguments a desktop passes to exec:
    each argument plain or in double quotes."""
    return shlex.split(desktop_entry_values(path)["Exec"])


def check_desktop_entry(test, entry, prefix_named):
    """The entry passes desktop-file-validate, shows the theme's icon and runs
    the start helper with the shipped data folder and the program, all under
    prefix_named (the prefix as the installed system sees it)."""
    status, output = run(["desktop-file-validate", entry])
    test.assertEqual((status, output), (0, ""), "desktop-file-validate " + entry)
    test.assertEqual(desktop_entry_values(entry)["Icon"], "kalventa")
    test.assertEqual(desktop_entry_command(entry),
                     [os.path.join(prefix_named, START_HELPER),
                      os.path.join(prefix_named, "share/kalventa"),
                      os.path.join(prefix_named, "bin/kalventa")])


def check_metainfo(test, metainfo):
    """The metainfo passes appstreamcli's validation (without the network) and
    names the desktop entry and the licences."""
    status, output = run(["appstreamcli", "validate", "--no-net", metainfo])
    test.assertEqual(status, 0, "appstreamcli validate:\n" + output)
    root = ElementTree.parse(metainfo).getroot()
    test.assertEqual(root.findtext("id") + ".metainfo.xml", os.path.basename(metainfo))
    test.assertEqual(root.findtext("launchable"), os.path.basename(DESKTOP_ENTRY))
    test.assertEqual(root.findtext("project_license"), "MIT")
    test.assertEqual(root.findtext("metadata_license"), "CC0-1.0")
    for tag in ("name", "summary"):
        languages = {element.get("{http://www.w3.org/XML/1998/namespace}lang")
                     for element in root.findall(tag)}
        test.assertEqual(languages, {None, "ru"}, tag)
    images = [element.text for element in root.findall("screenshots/screenshot/image")]
    test.assertTrue(images)
    # Each screenshot is one of the pictures of docs/screenshots, as published.
    shots = os.path.join(SOURCE_DIR, "docs", "screenshots")
    for image in images:
        test.assertTrue(os.path.isfile(os.path.join(shots, os.path.basename(image))), image)
