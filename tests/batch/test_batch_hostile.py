"""kalventa-batch under attack: the real program fed endless and oversized
input through real pipes, writing through links that another user planted in
a shared folder, under signals its caller ignores or sends, with a file size
limit, to names of open descriptors, and asked for help where nothing can be
written. Each case ends in the program's own message or in the documented
result, with the old output file whole and no temporary file left.

Run as root: another user (nobody) plants the links, through setpriv.
"""

import fcntl
import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from kalventa_tools import ScratchFolderTest, as_nobody, nobody, table
from test_batch import BINARY, DESIGN_INPUTS, DESIGN_RESULTS, INPUTS, records

F_SETPIPE_SZ = 1031
PAGE = 4096
MIB = 1024 * 1024
DESIGN_TABLE = table([INPUTS, DESIGN_INPUTS])
OLD = b"old results"


def design_output():
    """What the program writes for DESIGN_TABLE."""
    return subprocess.run([BINARY], input=DESIGN_TABLE, capture_output=True, check=True).stdout


def small_pipe():
    """A pipe that holds one page: every read of the program gets at most
    4 KiB, as from a slow writer."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, F_SETPIPE_SZ, PAGE)
    return read_end, write_end


def feed(write_end, data, chunk=PAGE):
    """Writes data into the pipe in chunks from a thread of its own, then
    closes it; a reader that stops early ends the writing."""
    def writer():
        view = memoryview(data)
        try:
            for start in range(0, len(view), chunk):
                os.write(write_end, view[start:start + chunk])
        except BrokenPipeError:
            pass
        finally:
            os.close(write_end)
    thread = threading.Thread(target=writer, daemon=True)
    thread.start()
    return thread


# Runs a command and writes its exit status and peak resident size (KiB) to
# a descriptor. The peak a process reports includes the memory of the process
# it was forked from, so the program is forked from this small one rather
# than from the test's.
MEASURING = r"""
import os, sys
report = int(sys.argv[1])
os.set_inheritable(report, False)
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
os.write(report, f"{os.waitstatus_to_exitcode(status)} {usage.ru_maxrss}".encode())
"""


def run_measured(args, stdin=subprocess.DEVNULL, timeout=120, **options):
    """Runs the program: (status, standard output, standard error, peak
    resident size in KiB). A descriptor given as stdin is handed over."""
    report_read, report_write = os.pipe()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen([sys.executable, "-c", MEASURING, str(report_write), BINARY, *args],
                                   stdin=stdin, stdout=out, stderr=err, pass_fds=(report_write,), **options)
        os.close(report_write)
        if isinstance(stdin, int) and stdin >= 0:
            os.close(stdin)
        try:
            process.wait(timeout)
        finally:
            process.kill()
        with os.fdopen(report_read, "rb") as report:
            status, peak = report.read().decode().split()
        out.seek(0)
        err.seek(0)
        return int(status), out.read(), err.read().decode(), int(peak)


def leftovers(*folders):
    """Hidden temporary files in the folders."""
    return [p.name for folder in folders for p in Path(folder).iterdir() if p.name.endswith(".tmp")]


class HostileBatchTest(ScratchFolderTest):
    prefix = "kalventa-hostile-"

    def setUp(self):
        super().setUp()
        # Other users may pass through, as through any folder on the way.
        os.chmod(self.dir, 0o755)
        self.input = self.dir / "in.csv"
        self.input.write_bytes(DESIGN_TABLE)

    def assert_refused(self, result, message):
        code, out, err = result[:3]
        self.assertEqual((code, err), (2, f"kalventa-batch: {message}\n"))
        self.assertEqual(out, b"")

    # ---- 1. long records and endless input -------------------------------

    def test_a_long_field_from_a_small_pipe_is_read_in_linear_time(self):
        # 64 MiB arriving 4 KiB at a time: a reader that parses the record
        # anew after every read scans some 512 GiB (minutes); the timeout of
        # the run is the check.
        field = b"x" * (64 * MIB)
        read_end, write_end = small_pipe()
        thread = feed(write_end, table([["Фирма"] + INPUTS]) + field + b";" + ";".join(DESIGN_INPUTS).encode()
                      + b"\r\n")
        output = self.dir / "out.csv"
        code, _, err, _ = run_measured(["-o", str(output)], stdin=read_end, timeout=60)
        thread.join()
        self.assertEqual((code, err), (0, ""))
        written = output.read_bytes()
        self.assertIn(b"\r\n" + field + b";1000000;", written)
        self.assertTrue(written.endswith(";".join(DESIGN_RESULTS).encode() + b";\r\n"))

    def test_endless_and_oversized_input_is_refused_within_bounded_memory(self):
        rates = self.dir / "rates.csv"
        rates.write_bytes(b"\xd1\x81\xd1\x82.1\n1\n" + b"\n" * (70 * 1024))
        header = "Фирма;" + ";".join(INPUTS) + "\n"
        oversized = header.encode() + b"x" * (129 * MIB) + b"\n"
        header_limit = ", строка 1: заголовок длиннее предела в 1 МиБ: это не таблица CSV, " \
                       "или в заголовке не закрыта кавычка"
        # (case, arguments, standard input: a path or bytes for a pipe,
        #  message, peak resident size allowed in MiB)
        cases = [
            ("/dev/zero as the table", ["/dev/zero"], None, "/dev/zero" + header_limit, 64),
            ("/dev/zero on standard input", [], "/dev/zero", "стандартный ввод" + header_limit, 64),
            ("/dev/zero as the rates", [str(self.input), "--rates", "/dev/zero"], None,
             "/dev/zero, строка 1: файл длиннее предела в 64 КиБ", 64),
            ("a rates file of endless blank lines", [str(self.input), "--rates", str(rates)], None,
             f"{rates}, строка 65530: файл длиннее предела в 64 КиБ", 64),
            ("a record beyond 128 MiB from a pipe", [], oversized,
             "стандартный ввод, строка 2: запись длиннее предела в 128 МиБ", 640),
        ]
        for case, args, stdin, message, peak_mib in cases:
            with self.subTest(case):
                thread = None
                if isinstance(stdin, bytes):
                    read_end, write_end = os.pipe()
                    thread = feed(write_end, stdin, 1 << 16)
                    source = read_end
                elif stdin:
                    source = os.open(stdin, os.O_RDONLY)
                else:
                    source = subprocess.DEVNULL
                result = run_measured(args, stdin=source, timeout=60)
                if thread:
                    thread.join()
                self.assert_refused(result, message)
                self.assertLess(result[3], peak_mib * 1024, f"peak resident size {result[3]} KiB")

    def test_blank_lines_are_written_back_in_constant_memory(self):
        # Before the table's encoding and decimal separator are decided, rows
        # wait to be written; ten million blank lines (10 MB) must not wait
        # one by one (they took 4 GB).
        blank = self.dir / "blank.csv"
        blank.write_bytes(table([INPUTS]) + b"\r\n" * (10 ** 7) + table([DESIGN_INPUTS]))
        output = self.dir / "out.csv"
        code, _, err, peak = run_measured([str(blank), "-o", str(output)], timeout=120)
        self.assertEqual((code, err), (0, ""))
        self.assertLess(peak, 64 * 1024, f"peak resident size {peak} KiB")
        written = output.read_bytes()
        header, row = design_output().split(b"\r\n")[:2]
        self.assertEqual(written, header + b"\r\n" + b"\r\n" * (10 ** 7) + row + b"\r\n")

    # ---- 2. links planted in a shared folder --------------------------------

    def test_links_and_files_of_another_user_in_a_shared_folder(self):
        # The kernel's protection of such links may be off on the machine
        # (fs.protected_symlinks = 0, as on the test machine): the program's
        # check does not depend on it.
        uid, gid = nobody()
        # (case, the shared folder's owner and mode, what is planted and by
        #  whom, the name given to -o, refused with this message or written
        #  through to the victim)
        cases = [
            ("another user's link in a sticky folder open to all", "root", 0o1777,
             ("link", "nobody"), "x.csv",
             "не удаётся записать: ссылка «{shared}/x.csv» лежит в общей папке и принадлежит другому "
             "пользователю, а по таким ссылкам программа не пишет"),
            ("another user's link to a folder on the way", "root", 0o1777,
             ("folder link", "nobody"), "dir/victim.csv",
             "не удаётся записать: ссылка «{shared}/dir» лежит в общей папке и принадлежит другому "
             "пользователю, а по таким ссылкам программа не пишет"),
            ("another user's file in a sticky folder open to all", "root", 0o1777,
             ("file", "nobody"), "x.csv",
             "не удаётся записать: файл «{shared}/x.csv» лежит в общей папке и принадлежит другому "
             "пользователю, а такие файлы программа не заменяет"),
            ("the program's own user's link", "root", 0o1777, ("link", "root"), "x.csv", None),
            ("a link of the folder's owner", "nobody", 0o1777, ("link", "nobody"), "x.csv", None),
            ("another user's link in a folder without the sticky bit", "root", 0o777,
             ("link", "nobody"), "x.csv", None),
        ]
        for case, folder_owner, mode, (planted, planter), name, message in cases:
            with self.subTest(case):
                protected = Path(tempfile.mkdtemp(dir=self.dir))
                os.chmod(protected, 0o755)
                victim = protected / "victim.csv"
                victim.write_bytes(b"system file\n")
                shared = Path(tempfile.mkdtemp(dir=self.dir))
                os.chmod(shared, mode)
                if folder_owner == "nobody":
                    os.chown(shared, uid, gid)
                plant = (lambda *command: as_nobody(*command)) if planter == "nobody" \
                    else (lambda *command: subprocess.run(command, check=True))
                if planted == "link":
                    plant("ln", "-s", str(victim), str(shared / "x.csv"))
                elif planted == "folder link":
                    plant("ln", "-s", str(protected), str(shared / "dir"))
                else:
                    plant("sh", "-c", f"echo theirs > '{shared}/x.csv'")
                before = sorted(os.listdir(shared))

                result = run_measured([str(self.input), "-o", str(shared / name)])

                if message:
                    self.assert_refused(result, f"{shared / name}: " + message.format(shared=shared))
                    self.assertEqual(victim.read_bytes(), b"system file\n")
                    if planted == "file":
                        self.assertEqual((shared / "x.csv").read_bytes(), b"theirs\n")
                else:
                    self.assertEqual(result[:3], (0, b"", ""))
                    self.assertEqual(victim.read_bytes(), design_output())
                self.assertEqual(sorted(os.listdir(shared)), before)
                self.assertEqual(leftovers(shared, protected), [])

    def test_a_replaced_file_keeps_its_owner_group_and_mode(self):
        uid, gid = nobody()
        for mode in (0o640, 0o604):
            with self.subTest(mode=oct(mode)):
                target = self.dir / "theirs.csv"
                target.write_bytes(OLD)
                os.chown(target, uid, gid)
                os.chmod(target, mode)
                result = run_measured([str(self.input), "-o", str(target)])
                self.assertEqual(result[:3], (0, b"", ""))
                status = target.stat()
                self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)), (uid, gid, mode))
                self.assertEqual(target.read_bytes(), design_output())

    # ---- 3 and 5. signals ------------------------------------------------

    def test_signals_ignored_by_the_caller_stay_ignored_and_others_leave_no_temporary_file(self):
        def ignoring(*numbers):
            def preexec():
                for number in numbers:
                    signal.signal(number, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            return preexec
        # (case, command before the program, signals ignored at start, the
        #  signal sent, whether the run survives it)
        cases = [
            ("under nohup, SIGHUP", ["nohup"], (), signal.SIGHUP, True),
            ("a background job of a script, SIGINT", [], (signal.SIGINT, signal.SIGQUIT), signal.SIGINT, True),
            ("a background job of a script, SIGQUIT", [], (signal.SIGINT, signal.SIGQUIT), signal.SIGQUIT, True),
            ("SIGHUP", [], (), signal.SIGHUP, False),
            ("SIGINT", [], (), signal.SIGINT, False),
            ("SIGTERM", [], (), signal.SIGTERM, False),
            ("SIGQUIT", [], (), signal.SIGQUIT, False),
        ]
        rows = table([DESIGN_INPUTS] * 50)
        for case, before, ignored, sent, survives in cases:
            with self.subTest(case):
                target = self.dir / "out.csv"
                target.write_bytes(OLD)
                process = subprocess.Popen([*before, BINARY, "-o", str(target)], stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           preexec_fn=ignoring(*ignored))
                process.stdin.write(DESIGN_TABLE)
                process.stdin.flush()
                self.wait_for_temporary_file(process)
                process.send_signal(sent)
                time.sleep(0.2)
                try:
                    process.stdin.write(rows)
                except BrokenPipeError:
                    pass
                _, err = process.communicate(timeout=60)
                if survives:
                    self.assertEqual((process.returncode, err), (0, b""))
                    self.assertEqual(len(records(target.read_bytes())), 52)
                else:
                    self.assertEqual(process.returncode, -sent)
                    self.assertEqual(target.read_bytes(), OLD)
                self.assertEqual(leftovers(self.dir), [])

    def wait_for_temporary_file(self, process):
        deadline = time.monotonic() + 30
        while not leftovers(self.dir):
            self.assertIsNone(process.poll(), "the program ended early")
            self.assertLess(time.monotonic(), deadline, "no temporary file appeared")
            time.sleep(0.01)

    def test_a_file_size_limit_is_a_write_error(self):
        target = self.dir / "out.csv"
        target.write_bytes(OLD)
        big = self.dir / "big.csv"
        big.write_bytes(table([INPUTS] + [DESIGN_INPUTS] * 10000))

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (MIB, MIB))
        result = run_measured([str(big), "-o", str(target)], preexec_fn=limited)
        self.assert_refused(result, f"{target}: ошибка записи: файл слишком велик")
        self.assertEqual(target.read_bytes(), OLD)
        self.assertEqual(leftovers(self.dir), [])

    # ---- 4. names of open descriptors ----------------------------------------

    def test_names_of_open_descriptors_are_written_through_them(self):
        expected = design_output()
        # (name given to -o, descriptor it names in the program)
        for name, fd in [("/dev/stdout", 1), ("/dev/fd/1", 1), ("/proc/self/fd/1", 1), ("/dev/fd/5", 5)]:
            with self.subTest(name):
                appended = self.dir / "appended.txt"
                appended.write_bytes(b"before\n")
                inode = appended.stat().st_ino
                if fd == 1:
                    with open(appended, "ab") as out:
                        result = subprocess.run([BINARY, str(self.input), "-o", name], stdout=out,
                                                stderr=subprocess.PIPE)
                else:
                    result = subprocess.run(["sh", "-c", f'exec "$0" "$1" -o {name} {fd}>>"$2"', BINARY,
                                             str(self.input), str(appended)],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(appended.read_bytes(), b"before\n" + expected)
                self.assertEqual(appended.stat().st_ino, inode)
                self.assertEqual(leftovers(self.dir), [])

    # ---- 6. links and names with -o --------------------------------------------

    def test_links_and_names_with_output(self):
        other = self.dir / "other"
        other.mkdir()
        (other / "real.csv").write_bytes(OLD)
        os.symlink(other / "real.csv", self.dir / "to_real.csv")
        os.symlink(other / "missing.csv", self.dir / "dangling.csv")
        os.symlink("loop_b", self.dir / "loop_a")
        os.symlink("loop_a", self.dir / "loop_b")
        os.link(self.input, self.dir / "hard.csv")
        expected = design_output()
        # (name, message or None, {file: content afterwards})
        cases = [
            ("to_real.csv", None, {"other/real.csv": expected}),
            ("dangling.csv",
             f"не удаётся записать: ссылка ведёт на файл «{other / 'missing.csv'}», которого нет, "
             "а по такой ссылке программа файл не создаёт", {}),
            ("loop_a", "не удаётся записать: ссылки образуют петлю или их цепочка слишком длинна", {}),
            # The name gets the new file; the input keeps its table under
            # its own name.
            ("hard.csv", None, {"hard.csv": expected, "in.csv": DESIGN_TABLE}),
        ]
        for name, message, contents in cases:
            with self.subTest(name):
                target = self.dir / name
                result = run_measured([str(self.input), "-o", str(target)])
                if message:
                    self.assert_refused(result, f"{target}: {message}")
                else:
                    self.assertEqual(result[:3], (0, b"", ""))
                for file, content in contents.items():
                    self.assertEqual((self.dir / file).read_bytes(), content, file)
                self.assertEqual(leftovers(self.dir, other), [])
        self.assertTrue((self.dir / "to_real.csv").is_symlink())
        self.assertFalse((other / "missing.csv").exists())
        self.assertNotEqual((self.dir / "hard.csv").stat().st_ino, self.input.stat().st_ino)

    # ---- 7. messages -------------------------------------------------------

    def test_each_fault_has_a_clear_message(self):
        def closing(fd):
            return lambda: os.close(fd)
        encoded = "S;pz;n;w;K;y3;y4\r\n"
        files = {
            "utf16le.csv": b"\xff\xfe" + encoded.encode("utf-16-le"),
            "utf16be.csv": b"\xfe\xff" + encoded.encode("utf-16-be"),
            "utf32le.csv": b"\xff\xfe\0\0" + encoded.encode("utf-32-le"),
            "long_header.csv": b"S;" * (MIB // 2 + 1) + b"\n",
        }
        for name, data in files.items():
            (self.dir / name).write_bytes(data)
        unicode_form = ", строка 1: таблица в кодировке {} (так говорит метка в начале файла), а читаются " \
                       "только UTF-8 и Windows-1251: сохраните её в одной из них"
        # (case, arguments, preparation in the child, standard output, message)
        cases = [
            ("UTF-16, little end first", [str(self.dir / "utf16le.csv")], None, None,
             str(self.dir / "utf16le.csv") + unicode_form.format("UTF-16")),
            ("UTF-16, big end first", [str(self.dir / "utf16be.csv")], None, None,
             str(self.dir / "utf16be.csv") + unicode_form.format("UTF-16")),
            ("UTF-32", [str(self.dir / "utf32le.csv")], None, None,
             str(self.dir / "utf32le.csv") + unicode_form.format("UTF-32")),
            ("a header beyond the separator search", [str(self.dir / "long_header.csv")], None, None,
             f"{self.dir / 'long_header.csv'}, строка 1: заголовок длиннее предела в 1 МиБ: это не таблица "
             "CSV, или в заголовке не закрыта кавычка"),
            ("standard input closed", [], closing(0), None, "стандартный ввод: закрыт: таблицу читать неоткуда"),
            ("standard output closed", [str(self.input)], closing(1), None,
             "стандартный вывод: закрыт: результат писать некуда"),
            ("standard output closed, named", [str(self.input), "-o", "/dev/stdout"], closing(1), None,
             "/dev/stdout: закрыт: результат писать некуда"),
            ("standard input as the output", [str(self.input), "-o", "/dev/stdin"], None, None,
             "/dev/stdin: не удаётся записать: дескриптор 0 открыт только для чтения"),
            ("an empty file name", [""], None, None,
             "пустое имя входного файла (справка: kalventa-batch --help)"),
            ("--help to a full disk", ["--help"], None, "/dev/full",
             "стандартный вывод: ошибка записи: на диске нет места"),
            ("--version to a full disk", ["--version"], None, "/dev/full",
             "стандартный вывод: ошибка записи: на диске нет места"),
            ("--help with standard output closed", ["--help"], closing(1), None,
             "стандартный вывод: закрыт: ответ писать некуда"),
        ]
        for case, args, preexec, stdout, message in cases:
            with self.subTest(case):
                out = open(stdout, "wb") if stdout else subprocess.PIPE
                try:
                    result = subprocess.run([BINARY, *args], stdin=subprocess.PIPE, stdout=out,
                                            stderr=subprocess.PIPE, preexec_fn=preexec, timeout=60)
                finally:
                    if stdout:
                        out.close()
                self.assertEqual((result.returncode, result.stderr.decode()), (2, f"kalventa-batch: {message}\n"))
                self.assertIn(result.stdout, (b"", None))


if __name__ == "__main__":
    unittest.main()
