"""Checks the Debian package that build_package.py built in the scratch
folder: lintian, the files it holds, its relations, its desktop entry and
metainfo, and that removing it leaves a user's own data files in place."""

import glob
import io
import os
import shutil
import subprocess
import tarfile
import unittest

from installation import (DESKTOP_ENTRY, METAINFO, START_HELPER, check_desktop_entry, check_icons,
                          check_metainfo, files_under, package_files, run)

SCRATCH = os.environ["KALVENTA_PACKAGE_SCRATCH"]


def package():
    found = glob.glob(os.path.join(SCRATCH, "kalventa_*.deb"))
    if len(found) != 1:
        raise AssertionError(f"expected one kalventa_*.deb in {SCRATCH}, found {found}")
    return found[0]


def control_field(deb, field):
    status, output = run(["dpkg-deb", "--field", deb, field])
    if status != 0:
        raise AssertionError(output)
    return output.strip()


def relations(text):
    """The package names of a relation field, alternatives flattened."""
    names = []
    for relation in text.replace("|", ",").split(","):
        if relation.strip():
            names.append(relation.split()[0].split(":")[0])
    return names


class LintianTest(unittest.TestCase):
    def test_lintian_reports_no_error_and_no_warning(self):
        changes = glob.glob(os.path.join(SCRATCH, "kalventa_*.changes"))
        self.assertEqual(len(changes), 1, changes)
        status, output = run(["lintian", "--fail-on", "error,warning", "--display-info", changes[0]])
        problems = [line for line in output.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual((status, problems), (0, []), output)


class ContentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package()
        cls.root = os.path.join(SCRATCH, "contents")
        shutil.rmtree(cls.root, ignore_errors=True)
        status, output = run(["dpkg-deb", "--extract", cls.deb, cls.root])
        if status != 0:
            raise AssertionError(output)
        cls.usr = os.path.join(cls.root, "usr")

    def test_holds_exactly_the_expected_files(self):
        self.assertEqual(files_under(self.root), package_files())

    def test_programs_are_executables(self):
        for path in ("usr/bin/kalventa", "usr/" + START_HELPER):
            full = os.path.join(self.root, path)
            self.assertTrue(os.access(full, os.X_OK), path)
            with open(full, "rb") as program:
                self.assertEqual(program.read(4), b"\x7fELF", path)

    def test_icons(self):
        check_icons(self, self.usr)

    def test_desktop_entry_names_the_installed_paths(self):
        check_desktop_entry(self, os.path.join(self.usr, DESKTOP_ENTRY), "/usr")

    def test_metainfo(self):
        check_metainfo(self, os.path.join(self.usr, METAINFO))

    def test_depends_on_the_libraries_used_and_recommends_qts_russian_texts(self):
        depends = relations(control_field(self.deb, "Depends"))
        # What the binaries link (from the shared library dependencies), the
        # libraries the programs load when first used (the print service's
        # when the program prints, libxlsxwriter when a workbook is written),
        # and the font the windows are laid out with.
        for name in ("libqt6widgets6", "libsodium23", "libxlsxwriter4", "libcups2", "fonts-liberation2"):
            self.assertIn(name, depends)
        recommends = relations(control_field(self.deb, "Recommends"))
        # The program loads Qt's Russian translation from Qt's translations
        # folder: the recommended package is the one that ships it.
        status, owner = run(["dpkg-query", "--search", "*/translations/qtbase_ru.qm"])
        if status != 0:
            self.skipTest("no Debian package holding qtbase_ru.qm is installed here")
        owners = {line.split(":")[0] for line in owner.splitlines()}
        self.assertTrue(owners & set(recommends), f"{owners} not among {recommends}")

    def test_has_no_maintainer_scripts(self):
        # Nothing runs when the package is installed or removed, so the
        # user's copies of the data files are never touched (the removal
        # test below relies on this too).
        control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", self.deb], stdout=subprocess.PIPE,
                                 check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(control)) as archive:
            names = {os.path.basename(member) for member in archive.getnames()}
        self.assertIn("control", names)
        self.assertEqual(names & {"preinst", "postinst", "prerm", "postrm", "config"}, set())


class RemovalTest(unittest.TestCase):
    """Installs the package into a scratch root with dpkg's own database there,
    gives a user's folder copies of the data files (one changed), and removes
    and purges the package."""

    def test_removing_and_purging_leave_the_users_copies(self):
        root = os.path.join(SCRATCH, "root")
        shutil.rmtree(root, ignore_errors=True)
        admin = os.path.join(root, "var/lib/dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder))
        open(os.path.join(admin, "status"), "w").close()
        dpkg = ["dpkg", f"--root={root}", "--force-depends", "--force-not-root"]

        status, output = run(dpkg + ["--install", package()])
        self.assertEqual(status, 0, output)
        self.assertTrue(os.path.isfile(os.path.join(root, "usr/bin/kalventa")))

        folder = os.path.join(root, "home/user/.local/share/kalventa")
        os.makedirs(folder)
        shipped = os.path.join(root, "usr/share/kalventa")
        for name in os.listdir(shipped):
            shutil.copy(os.path.join(shipped, name), folder)
        with open(os.path.join(folder, "persent.txt"), "wb") as out:
            out.write(b"q\r\n")
        before = {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)}

        for action in ("--remove", "--purge"):
            status, output = run(dpkg + [action, "kalventa"])
            self.assertEqual(status, 0, output)
            after = {name: open(os.path.join(folder, name), "rb").read()
                     for name in os.listdir(folder)}
            self.assertEqual(after, before, action)
        # The package's own files are gone.
        self.assertEqual([path for path in files_under(root)
                          if not path.startswith(("var/", "home/"))], [])


if __name__ == "__main__":
    unittest.main()
