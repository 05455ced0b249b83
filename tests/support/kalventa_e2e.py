"""Drives the real kalventa binary under an X server, as a user would.

Windows are found by their titles with xdotool, keys and clicks are sent with
xdotool, and texts are read back through the clipboard (xclip): a message
box copies its text on Ctrl+C, a read-only field after Ctrl+A, Ctrl+C.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

BINARY = os.environ.get("KALVENTA_BINARY", "kalventa")
DATA_DIR = os.environ.get("KALVENTA_DATA_DIR", "")
DATA_FILES = ("persent.txt", "topozn.txt", "textart.bmp")
PROGRAM_TITLE = "Kalventa"


def xdotool(*args, check=True, timeout=20):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True,
                            timeout=timeout, check=False)
    if check and result.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def clipboard():
    result = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                            capture_output=True, text=True, timeout=10, check=False)
    return result.stdout


def clear_clipboard():
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input="",
                   text=True, timeout=10, check=False)


class Program:
    """One run of the program in its own temporary working directory."""

    def __init__(self, files=DATA_FILES):
        self.workdir = tempfile.mkdtemp(prefix="kalventa-e2e-")
        for name in files:
            shutil.copy(os.path.join(DATA_DIR, name), self.workdir)
        self.process = None

    def start(self, *arguments):
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        # The user's settings (the sector's averages) and data (the register
        # of cases) stay in the run's folder.
        env["XDG_CONFIG_HOME"] = os.path.join(self.workdir, "config")
        env["XDG_DATA_HOME"] = os.path.join(self.workdir, "data")
        env.pop("KALVENTA_REGISTER", None)
        self.log = open(os.path.join(self.workdir, "program.log"), "ab")
        self.process = subprocess.Popen([BINARY, *arguments], cwd=self.workdir, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        return self

    def restart(self, *arguments):
        """Ends the run (as a closed session would) and starts the program
        again in the same folder."""
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.log.close()
        return self.start(*arguments)

    def path(self, name):
        return os.path.join(self.workdir, name)

    def output(self):
        self.log.flush()
        with open(os.path.join(self.workdir, "program.log"), "rb") as log:
            return log.read().decode("utf-8", "replace")

    def wait_exit(self, timeout=20):
        return self.process.wait(timeout=timeout)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        if self.process:
            self.log.close()
        shutil.rmtree(self.workdir, ignore_errors=True)

    # --- windows -------------------------------------------------------

    def window(self, title, timeout=20.0):
        """The id of the visible window with exactly this title."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"program ended ({self.process.returncode}) "
                                     f"while waiting for window {title!r}; "
                                     f"its output: {self.output()!r}")
            found = self.windows_titled(title)
            if found:
                return found[-1]
            time.sleep(0.1)
        raise AssertionError(f"no window titled {title!r}; visible: {self.visible_titles()}")

    def windows_titled(self, title):
        """The ids of the program's visible windows with exactly this title."""
        pattern = "^" + _regex_escape(title) + "$"
        return xdotool("search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                       "--name", pattern, check=False).split()

    def has_window(self, title):
        return bool(self.windows_titled(title))

    def visible_titles(self):
        ids = xdotool("search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                      "--name", ".*", check=False).split()
        return [xdotool("getwindowname", wid, check=False) for wid in ids]

    def focus(self, window_id):
        xdotool("windowfocus", "--sync", window_id)

    def key(self, window_id, *keys):
        self.focus(window_id)
        xdotool("key", "--clearmodifiers", "--delay", "60", *keys)

    def type_text(self, window_id, text):
        self.focus(window_id)
        xdotool("type", "--delay", "40", text)

    def click(self, window_id, x, y):
        xdotool("mousemove", "--window", window_id, str(x), str(y))
        time.sleep(0.1)
        xdotool("click", "1")
        time.sleep(0.2)

    def geometry(self, window_id):
        out = xdotool("getwindowgeometry", "--shell", window_id)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    # --- message boxes -------------------------------------------------

    def message_box(self, timeout=20.0):
        """The text of the message box shown now, which is then answered with OK."""
        return self.message_box_lines(timeout)[0]

    def message_box_lines(self, timeout=20.0):
        """The text of the message box shown now and its second line (empty
        when it has none); the box is then answered with OK."""
        box = self.window(PROGRAM_TITLE, timeout)
        clear_clipboard()
        deadline = time.monotonic() + 10
        text = ""
        while time.monotonic() < deadline and not text:
            self.key(box, "ctrl+c")
            time.sleep(0.2)
            text = clipboard()
        self.key(box, "Return")
        wait_until(lambda: box not in self.windows_titled(PROGRAM_TITLE))
        return _message_of(text)

    def field_text(self, window_id):
        """The text of the focused field of a window, read through the clipboard."""
        clear_clipboard()
        self.key(window_id, "ctrl+a", "ctrl+c")
        time.sleep(0.2)
        return clipboard()


def _message_of(copied):
    """The text and the second line of a copied message box, which reads
    "----\n<title>\n----\n<text>\n----\n[<second line>\n----\n]<buttons>\n----"."""
    parts = [p.strip("\n") for p in copied.split("---------------------------")]
    parts = [p for p in parts if p.strip()]
    if len(parts) < 2:
        return copied, ""
    return parts[1], parts[2] if len(parts) > 3 else ""


def wait_until(condition, timeout=10.0):
    """Whether the condition holds within the timeout, asked every 0.1 s."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def _regex_escape(text):
    special = set(".^$*+?()[]{}|\\")
    return "".join("\\" + c if c in special else c for c in text)


MAIN_MENU = "Главное меню"
# The main menu's drop-downs: where to click on the menu bar, and their items
# (the arrow keys pass over separators).
INFORMATION_MENU = (40, ("Порядок работы", "О программе", "Пароль", "Выход", "Руководство…"))
CALCULATION_MENU = (200, ("Расчет", "Справочник ставок", "Реквизиты фирмы…", "Уплаченные налоги…",
                          "Открыть расчет…", "Сохранить расчет…", "Отчет…", "Среднеотраслевые показатели…",
                          "Таблица фирм…", "Журнал расчетов…"))


LOGIN_WINDOW = "Кальвента ver3.1"
PASSWORD_ENTRY = "Введите пароль :    "
# The password the shipped password file holds (a deployment setting).
INITIAL_PASSWORD = os.environ.get("KALVENTA_INITIAL_PASSWORD", "k")
# The login window's buttons on its button bar, in window coordinates.
EXIT_BUTTON = (100, 323)
ENTRY_BUTTON = (420, 323)


def reach_main_menu(program, password=INITIAL_PASSWORD):
    """Brings the program from its start through the login window to the
    main-menu window: "Вход", the password, Enter."""
    login = program.window(LOGIN_WINDOW)
    program.click(login, *ENTRY_BUTTON)
    entry = program.window(PASSWORD_ENTRY)
    program.type_text(entry, password)
    program.key(entry, "Return")
    main_menu = program.window(MAIN_MENU)
    wait_until(lambda: not program.has_window(PASSWORD_ENTRY))
    return main_menu


def choose(program, menu, item):
    """Chooses an item of one of the main menu's drop-downs by its caption."""
    x, items = menu
    window = program.window(MAIN_MENU)
    program.click(window, x, 10)
    program.key(window, *(["Down"] * (items.index(item) + 1)), "Return")


DETAILS_WINDOW = "Реквизиты фирмы"


def type_firm_details(program, name, inn, period):
    """Opens "Реквизиты фирмы…" and types the firm's name, Tab, its taxpayer
    number, Tab past КПП to the period, and Enter for "ОК"."""
    choose(program, CALCULATION_MENU, "Реквизиты фирмы…")
    details = program.window(DETAILS_WINDOW)
    program.type_text(details, name)
    program.key(details, "Tab")
    program.type_text(details, inn)
    program.key(details, "Tab", "Tab")
    program.type_text(details, period)
    program.key(details, "Return")
    return details


TABLE_WINDOW = "Таблица фирм"
TABLE_OPEN_DIALOG = "Открыть таблицу фирм"
TABLE_SAVE_DIALOG = "Сохранить результаты"


def open_table_of_firms(program, path):
    """From the main menu, by the keyboard: Alt+Р, Б ("Таблица фирм…"), Enter
    on "Открыть таблицу…", the path typed, Enter. Returns the table window
    once the dialog has gone."""
    program.key(program.window(MAIN_MENU), "alt+Cyrillic_er", "Cyrillic_be")
    window = program.window(TABLE_WINDOW)
    program.key(window, "Return")
    dialog = program.window(TABLE_OPEN_DIALOG)
    program.type_text(dialog, path)
    program.key(dialog, "Return")
    wait_until(lambda: not program.has_window(TABLE_OPEN_DIALOG))
    return window


def save_table_results(program, path):
    """Alt+Х ("Сохранить результаты…") in the table window, the path typed
    over the offered name, Enter; true once the file is there."""
    program.key(program.window(TABLE_WINDOW), "alt+Cyrillic_ha")
    save = program.window(TABLE_SAVE_DIALOG)
    program.key(save, "ctrl+a")
    program.type_text(save, path)
    program.key(save, "Return")
    return wait_until(lambda: os.path.exists(path))


class ProgramTestCase(unittest.TestCase):
    def program(self, files=DATA_FILES):
        program = Program(files)
        self.addCleanup(program.stop)
        return program.start()
