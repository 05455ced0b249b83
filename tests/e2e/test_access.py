import unittest

from kalventa_e2e import (ENTRY_BUTTON, EXIT_BUTTON, INFORMATION_MENU, INITIAL_PASSWORD,
                          LOGIN_WINDOW, MAIN_MENU, PASSWORD_ENTRY, ProgramTestCase, choose,
                          reach_main_menu)
from kalventa_e2e import wait_until

PASSWORD_WINDOW = "Установка пароля"


def shown_titles(program):
    """The titles of the program's visible windows, as read back (trailing
    spaces trimmed; the search also lists the untitled root window)."""
    return [title for title in program.visible_titles() if title]


def restart(program):
    """Starts the program again in the same working directory."""
    program.log.close()
    program.start()


def enter(program, password):
    """Replaces the text of the password field and presses Enter."""
    entry = program.window(PASSWORD_ENTRY)
    program.key(entry, "ctrl+a", "BackSpace")
    program.type_text(entry, password)
    program.key(entry, "Return")


def start_entry(program):
    program.click(program.window(LOGIN_WINDOW), *ENTRY_BUTTON)


class LoginTest(ProgramTestCase):
    def test_wrong_password_is_refused_and_the_right_one_passes(self):
        program = self.program()
        start_entry(program)
        enter(program, INITIAL_PASSWORD.upper())
        self.assertEqual(program.message_box(), "Пароль неверен")
        self.assertEqual(shown_titles(program), [PASSWORD_ENTRY.strip()])
        enter(program, INITIAL_PASSWORD)
        self.assertTrue(wait_until(lambda: shown_titles(program) == [MAIN_MENU], timeout=20.0),
                        shown_titles(program))
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)

    def test_exit_on_the_splash_ends_with_code_0(self):
        program = self.program()
        program.click(program.window(LOGIN_WINDOW), *EXIT_BUTTON)
        self.assertEqual(program.wait_exit(), 0)


class PasswordWindowTest(ProgramTestCase):
    def test_saved_password_is_the_one_the_next_start_requires(self):
        program = self.program()
        reach_main_menu(program)
        choose(program, INFORMATION_MENU, "Пароль")
        window = program.window(PASSWORD_WINDOW)
        program.type_text(window, "neu")
        program.key(window, "Return")
        self.assertTrue(wait_until(lambda: shown_titles(program) == [MAIN_MENU], timeout=20.0),
                        shown_titles(program))
        with open(program.path("persent.txt"), "rb") as stored:
            content = stored.read()
        self.assertTrue(content.startswith(b"$argon2id$"), content)
        self.assertEqual(content.count(b"\r\n"), 1)
        self.assertTrue(content.endswith(b"\r\n"))
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)

        restart(program)
        start_entry(program)
        enter(program, INITIAL_PASSWORD)
        self.assertEqual(program.message_box(), "Пароль неверен")
        enter(program, "neu")
        self.assertTrue(wait_until(lambda: shown_titles(program) == [MAIN_MENU], timeout=20.0),
                        shown_titles(program))
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
