"""`cmake --install` of the build tree into scratch prefixes: what arrives
there, the desktop entry's paths with an absolute and a relative prefix, and
an installation by a user who cannot write the build tree."""

import filecmp
import os
import pwd
import shutil
import unittest

from installation import (DATA_FILES, DESKTOP_ENTRY, METAINFO, check_desktop_entry,
                          check_icons, check_metainfo, files_under, installed_files, run)

BUILD_DIR = os.environ["KALVENTA_BUILD_DIR"]
SCRATCH = os.environ["KALVENTA_SCRATCH"]
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")


def install(prefix, cwd=None, user=None):
    """cmake --install into prefix, as root or as another user."""
    command = [CMAKE, "--install", BUILD_DIR, "--prefix", prefix]
    if user:
        command = ["setpriv", f"--reuid={user}", "--regid=nogroup", "--clear-groups", *command]
    return run(command, cwd=cwd)


def fresh_folder(name):
    path = os.path.join(SCRATCH, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class InstallLayoutTest(unittest.TestCase):
    def check_layout(self, prefix):
        self.assertEqual(files_under(prefix), installed_files())
        for name in DATA_FILES:
            self.assertTrue(filecmp.cmp(os.path.join(BUILD_DIR, "data", name),
                                        os.path.join(prefix, "share/kalventa", name), shallow=False),
                            name)
        check_icons(self, prefix)
        check_desktop_entry(self, os.path.join(prefix, DESKTOP_ENTRY), prefix)
        check_metainfo(self, os.path.join(prefix, METAINFO))

    def test_installs_the_program_entry_icons_manual_metainfo_and_data_files(self):
        prefix = os.path.join(fresh_folder("absolute"), "prefix")
        status, output = install(prefix)
        self.assertEqual(status, 0, output)
        self.check_layout(prefix)

    def test_a_relative_prefix_is_taken_from_the_current_folder(self):
        here = fresh_folder("relative")
        status, output = install("relprefix", cwd=here)
        self.assertEqual(status, 0, output)
        self.check_layout(os.path.join(here, "relprefix"))

    def test_a_user_who_cannot_write_the_build_tree_installs_everything(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to install as another user")
        user = "nobody"
        uid = pwd.getpwnam(user).pw_uid
        here = fresh_folder("other_user")
        os.chown(here, uid, -1)
        status, _ = run(["setpriv", f"--reuid={user}", "--regid=nogroup", "--clear-groups",
                         "test", "-w", BUILD_DIR])
        if status == 0:
            self.skipTest(f"{user} can write the build tree")
        prefix = os.path.join(here, "prefix")
        status, output = install(prefix, user=user)
        # CMake itself then fails to record what it installed in the build
        # tree (install_manifest.txt) after installing it: that, and nothing
        # else, may fail.
        if status != 0:
            errors = output.split("CMake Error")[1:]
            self.assertEqual(len(errors), 1, output)
            self.assertIn("install_manifest.txt", errors[0])
        self.check_layout(prefix)


if __name__ == "__main__":
    unittest.main()
