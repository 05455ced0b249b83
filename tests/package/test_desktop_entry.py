"""The installed desktop entry's command, run as a desktop runs it (under its
own X server): it gives the user's working folder the shipped data files,
each whole or not at all, and starts the real program there; a failure is
shown in a message box, in Russian, and the program is not started. Full and
read-only filesystems are real tmpfs mounts, and the user without a home of
its own is nobody (run as root)."""

import filecmp
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from installation import DATA_FILES, DESKTOP_ENTRY, desktop_entry_command, run

import kalventa_e2e
from kalventa_e2e import EXIT_BUTTON, LOGIN_WINDOW

BUILD_DIR = os.environ["KALVENTA_BUILD_DIR"]
SCRATCH = os.environ["KALVENTA_SCRATCH"]
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
PAGE = 4096


class EntryStart(kalventa_e2e.Program):
    """One start from the desktop entry, with the environment a desktop session
    would give it; its output is kept in a folder of its own."""

    def __init__(self, command, environment, cwd="/"):
        self.workdir = tempfile.mkdtemp(prefix="kalventa-entry-")
        self.command = command
        self.environment = environment
        self.cwd = cwd
        self.process = None

    def start(self):
        self.log = open(os.path.join(self.workdir, "program.log"), "wb")
        self.process = subprocess.Popen(self.command, cwd=self.cwd, env=self.environment,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        return self


class DesktopEntryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = os.path.join(SCRATCH, "desktop_entry", "prefix")
        shutil.rmtree(cls.prefix, ignore_errors=True)
        status, output = run([CMAKE, "--install", BUILD_DIR, "--prefix", cls.prefix])
        if status != 0:
            raise AssertionError("cmake --install failed:\n" + output)
        cls.command = desktop_entry_command(os.path.join(cls.prefix, DESKTOP_ENTRY))
        cls.shipped = os.path.join(cls.prefix, "share", "kalventa")

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="kalventa-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    # --- helpers -------------------------------------------------------

    def start(self, data_home, command=None, cwd="/"):
        """Runs the entry's command (or another) with XDG_DATA_HOME set to
        data_home (None: unset), HOME a scratch folder, and the system's
        messages in the C locale."""
        environment = dict(os.environ, HOME=self.home, LC_ALL="C.UTF-8")
        environment.pop("QT_QPA_PLATFORM", None)
        environment.pop("XDG_DATA_HOME", None)
        if data_home is not None:
            environment["XDG_DATA_HOME"] = data_home
        program = EntryStart(command or self.command, environment, cwd)
        self.addCleanup(program.stop)
        return program.start()

    def mount_tmpfs(self, size, read_only=False):
        """A tmpfs of `size` bytes, mounted for this test only."""
        point = tempfile.mkdtemp(prefix="kalventa-tmpfs-")
        options = f"size={size},mode=0755" + (",ro" if read_only else "")
        status, output = run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", point])
        if status != 0:
            os.rmdir(point)
            self.skipTest("cannot mount a tmpfs (needs root): " + output.strip())
        self.addCleanup(os.rmdir, point)
        self.addCleanup(run, ["umount", point])
        return point

    def fill(self, folder):
        """Fills the filesystem of folder up to its last byte; returns the filler."""
        filler = os.path.join(folder, "filler")
        with open(filler, "wb", buffering=0) as out:
            try:
                while True:
                    out.write(b"\0" * PAGE)
            except OSError:
                pass
        return filler

    def assert_shipped(self, folder, name):
        path = os.path.join(folder, name)
        self.assertTrue(os.path.isfile(path), f"{name} missing")
        self.assertTrue(filecmp.cmp(os.path.join(self.shipped, name), path, shallow=False),
                        f"{name} is not the shipped copy")

    def assert_starts_the_program(self, program, folder):
        """The program comes up at its login window, in `folder`, and ends."""
        login = program.window(LOGIN_WINDOW)
        self.assertEqual(os.readlink(f"/proc/{program.process.pid}/cwd"), folder)
        program.click(login, *EXIT_BUTTON)
        self.assertEqual(program.wait_exit(), 0)

    def assert_refused(self, program, *parts):
        """A message box with every one of parts, and the program never starts."""
        text = program.message_box()
        for part in parts:
            self.assertIn(part, text)
        self.assertEqual(program.wait_exit(), 1)
        self.assertIn(text.splitlines()[0], program.output())

    def assert_only(self, folder, names):
        """The folder holds exactly these names: no temporary or partial copy."""
        self.assertEqual(sorted(os.listdir(folder)), sorted(names))

    # --- tests ---------------------------------------------------------

    def test_first_start_copies_the_data_files_and_starts_the_program_there(self):
        data_home = os.path.join(self.home, "data")
        folder = os.path.join(data_home, "kalventa")
        program = self.start(data_home)
        self.assert_starts_the_program(program, folder)
        self.assert_only(folder, DATA_FILES)
        for name in DATA_FILES:
            self.assert_shipped(folder, name)
        # The password file is its owner's alone; the new folders too.
        self.assertEqual(os.stat(os.path.join(folder, "persent.txt")).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(data_home).st_mode & 0o777, 0o700)

    def test_the_working_folder_follows_xdg_data_home(self):
        # (XDG_DATA_HOME, working folder relative to HOME)
        cases = [
            ("{home}/elsewhere", "elsewhere/kalventa"),
            (None, ".local/share/kalventa"),
            ("", ".local/share/kalventa"),
            ("relative/data", ".local/share/kalventa"),
        ]
        for data_home, expected in cases:
            with self.subTest(XDG_DATA_HOME=data_home):
                value = data_home.format(home=self.home) if data_home else data_home
                folder = os.path.join(self.home, expected)
                program = self.start(value)
                self.assert_starts_the_program(program, folder)
                self.assert_only(folder, DATA_FILES)
                shutil.rmtree(folder)

    def test_empty_data_files_are_replaced_and_the_users_own_stay(self):
        # name -> what the user's folder holds before the start: None (no
        # file), b"" (an empty file) or the user's own bytes; those last stay.
        changed_password = b"q\r\n"
        cases = [
            {"persent.txt": b"", "topozn.txt": b"own splash\r\n", "textart.bmp": None},
            {"persent.txt": changed_password, "topozn.txt": b"", "textart.bmp": b""},
        ]
        for before in cases:
            with self.subTest(before=before):
                data_home = tempfile.mkdtemp(dir=self.home)
                folder = os.path.join(data_home, "kalventa")
                os.makedirs(folder)
                for name, content in before.items():
                    if content is not None:
                        with open(os.path.join(folder, name), "wb") as out:
                            out.write(content)
                program = self.start(data_home)
                self.assert_starts_the_program(program, folder)
                self.assert_only(folder, DATA_FILES)
                for name, content in before.items():
                    if content:
                        with open(os.path.join(folder, name), "rb") as kept:
                            self.assertEqual(kept.read(), content, name)
                    else:
                        self.assert_shipped(folder, name)

    def test_full_filesystem_shows_the_failure_and_leaves_no_partial_file(self):
        # (room left for data, in pages; the copies that fit; the one that fails)
        # persent.txt and topozn.txt take a page each, textart.bmp five.
        cases = [
            (0, [], "persent.txt"),
            (2, ["persent.txt", "topozn.txt"], "textart.bmp"),
            (4, ["persent.txt", "topozn.txt"], "textart.bmp"),
        ]
        for room, copied, failing in cases:
            with self.subTest(room=room):
                data_home = self.mount_tmpfs(64 * PAGE)
                folder = os.path.join(data_home, "kalventa")
                filler = self.fill(data_home)
                os.truncate(filler, os.path.getsize(filler) - room * PAGE)

                program = self.start(data_home)
                self.assert_refused(program, f"{folder}/{failing}: на диске нет места.")
                self.assert_only(folder, copied)
                for name in copied:
                    self.assert_shipped(folder, name)

                # Space freed: the next start copies what is missing, whole.
                os.remove(filler)
                program = self.start(data_home)
                self.assert_starts_the_program(program, folder)
                self.assert_only(folder, DATA_FILES)
                for name in DATA_FILES:
                    self.assert_shipped(folder, name)

    def test_an_empty_password_file_on_a_full_filesystem_stays_refused(self):
        # The empty file cannot be replaced: the program must not start on it.
        data_home = self.mount_tmpfs(64 * PAGE)
        folder = os.path.join(data_home, "kalventa")
        os.makedirs(folder)
        open(os.path.join(folder, "persent.txt"), "wb").close()
        filler = self.fill(data_home)

        program = self.start(data_home)
        self.assert_refused(program, f"{folder}/persent.txt: на диске нет места.")
        self.assert_only(folder, ["persent.txt"])
        self.assertEqual(os.path.getsize(os.path.join(folder, "persent.txt")), 0)

        os.remove(filler)
        program = self.start(data_home)
        self.assert_starts_the_program(program, folder)
        for name in DATA_FILES:
            self.assert_shipped(folder, name)

    def test_a_folder_that_cannot_be_made_is_shown(self):
        data_home = self.mount_tmpfs(16 * PAGE, read_only=True)
        program = self.start(data_home)
        self.assert_refused(
            program, f"Не удалось создать папку {data_home}/kalventa: файловая система только для чтения.")
        self.assert_only(data_home, [])

        # Once it is writable the program starts.
        status, output = run(["mount", "-o", "remount,rw", data_home])
        self.assertEqual(status, 0, output)
        program = self.start(data_home)
        self.assert_starts_the_program(program, os.path.join(data_home, "kalventa"))

    def test_relative_paths_are_taken_from_the_folder_it_is_started_in(self):
        # The helper changes into the working folder only to start the program.
        helper, shipped, program_path = self.command
        relative = [os.path.relpath(path, self.prefix) for path in (helper, shipped, program_path)]
        data_home = os.path.join(self.home, "data")
        folder = os.path.join(data_home, "kalventa")
        program = self.start(data_home, [helper, *relative[1:]], cwd=self.prefix)
        self.assert_starts_the_program(program, folder)
        for name in DATA_FILES:
            self.assert_shipped(folder, name)

    def test_a_data_file_that_is_a_link_is_filled_where_it_leads(self):
        # name -> the link's target, relative to the working folder, and
        # what is there before: an empty file, nothing, or the user's own.
        cases = {
            "persent.txt": ("../elsewhere/password.txt", b""),
            "topozn.txt": ("../elsewhere/splash.txt", b"own splash\r\n"),
            "textart.bmp": ("../elsewhere/picture.bmp", None),
        }
        data_home = os.path.join(self.home, "data")
        folder = os.path.join(data_home, "kalventa")
        elsewhere = os.path.join(data_home, "elsewhere")
        os.makedirs(folder)
        os.makedirs(elsewhere)
        for name, (target, content) in cases.items():
            os.symlink(target, os.path.join(folder, name))
            if content is not None:
                with open(os.path.join(folder, target), "wb") as out:
                    out.write(content)

        program = self.start(data_home)
        self.assert_starts_the_program(program, folder)

        for name, (target, content) in cases.items():
            self.assertEqual(os.readlink(os.path.join(folder, name)), target)
            if content:
                with open(os.path.join(folder, target), "rb") as kept:
                    self.assertEqual(kept.read(), content, name)
            else:
                self.assert_shipped(folder, name)
        self.assert_only(elsewhere, ["password.txt", "splash.txt", "picture.bmp"])

    def test_without_home_the_users_account_names_it(self):
        # nobody's account names /nonexistent, which nobody cannot create:
        # the message shows the folder was taken from the account. No
        # display: the message goes to standard error alone.
        account = pwd.getpwnam("nobody")
        for home in (None, "relative/home"):
            with self.subTest(HOME=home):
                environment = {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"}
                if home is not None:
                    environment["HOME"] = home
                result = subprocess.run(
                    ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--clear-groups",
                     *self.command], env=environment, capture_output=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(),
                                 f"kalventa-start: Программа не запущена. Не удалось создать папку "
                                 f"{account.pw_dir}: нет доступа.\n")

    def test_a_program_that_cannot_be_started_is_shown_in_russian(self):
        data_home = os.path.join(self.home, "data")
        helper, shipped, _ = self.command
        missing = os.path.join(self.home, "no-such-program")
        program = self.start(data_home, [helper, shipped, missing])
        self.assert_refused(program, f"Не удалось запустить программу {missing}: нет такого файла или папки.")


if __name__ == "__main__":
    unittest.main()
