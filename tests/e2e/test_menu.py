import os
import time
import unittest

from kalventa_e2e import (CALCULATION_MENU, DATA_DIR, INFORMATION_MENU, MAIN_MENU,
                          ProgramTestCase, choose, reach_main_menu, xdotool)

HELP = "Порядок работы"
ABOUT = "О программе"
# The buttons that close the two information windows, at their centres.
HELP_CLOSE_BUTTON = (312 + 105 // 2, 239 + 24 // 2)
ABOUT_CLOSE_BUTTON = (432 + 97 // 2, 328 + 25 // 2)
HELP_TEXT = (8 + 100, 7 + 100)

# Each item of the main menu and the title of the window it shows.
ITEMS = (
    (INFORMATION_MENU, "Порядок работы", HELP),
    (INFORMATION_MENU, "О программе", ABOUT),
    (INFORMATION_MENU, "Пароль", "Установка пароля"),
    (INFORMATION_MENU, "Руководство…", "Руководство пользователя"),
    (CALCULATION_MENU, "Расчет", "      Входные данные"),
    (CALCULATION_MENU, "Справочник ставок", "Справочник ставок"),
)


def configured_help_text():
    """The help text as this build configured it, the file compiled into the
    program, without the newline after its last line."""
    with open(os.environ["KALVENTA_HELP_TEXT"], encoding="utf-8") as file:
        text = file.read()
    assert text.endswith("\n")
    return text[:-1]


def shipped_password():
    """The first line of the shipped password file: the initial password."""
    with open(os.path.join(DATA_DIR, "persent.txt"), "rb") as file:
        return file.read().split(b"\r")[0].decode("cp1251")


def choose_in_front(program, menu, item):
    """Brings the main-menu window in front of the windows opened before, then
    chooses the item (there is no window manager to do the raising)."""
    xdotool("windowraise", program.window(MAIN_MENU))
    choose(program, menu, item)


def wait_hidden(program, title, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and program.has_window(title):
        time.sleep(0.1)
    return not program.has_window(title)


class MenuTest(ProgramTestCase):
    def test_every_item_shows_its_window_and_exit_ends_with_code_0(self):
        program = self.program()
        reach_main_menu(program)
        for menu, item, title in ITEMS:
            with self.subTest(item=item):
                choose_in_front(program, menu, item)
                program.window(title)
        choose_in_front(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)

    def test_help_window_shows_the_help_text_and_hides_on_its_button(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, INFORMATION_MENU, "Порядок работы")
        help_window = program.window(HELP)
        shown = program.field_text(help_window)
        self.assertEqual(shown, configured_help_text())
        lines = shown.split("\n")
        self.assertEqual(len(lines), 70)
        self.assertEqual(lines[3], f'!!! Первоначальный пароль - "{shipped_password()}"')

        program.click(help_window, *HELP_CLOSE_BUTTON)
        self.assertTrue(wait_hidden(program, HELP))
        choose(program, INFORMATION_MENU, "Порядок работы")
        help_window = program.window(HELP)
        program.click(help_window, *HELP_TEXT)  # the button took the focus when clicked
        self.assertEqual(program.field_text(help_window), configured_help_text())

    def test_about_window_hides_on_its_button_and_shows_again(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, INFORMATION_MENU, "О программе")
        about = program.window(ABOUT)
        self.assertEqual(program.geometry(about), (547 - 8, 387 - 27))

        program.click(about, *ABOUT_CLOSE_BUTTON)
        self.assertTrue(wait_hidden(program, ABOUT))
        choose(program, INFORMATION_MENU, "О программе")
        self.assertEqual(program.geometry(program.window(ABOUT)), (547 - 8, 387 - 27))


if __name__ == "__main__":
    unittest.main()
