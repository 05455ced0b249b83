import unittest

from kalventa_e2e import (EXIT_BUTTON, INFORMATION_MENU, LOGIN_WINDOW, MAIN_MENU, ProgramTestCase,
                          choose, reach_main_menu)


def shown_titles(program):
    """The titles of the program's visible windows (the search also lists the
    untitled root window)."""
    return [title for title in program.visible_titles() if title]


class StartUpTest(ProgramTestCase):
    def test_starts_at_the_login_window_alone_and_exit_ends_with_code_0(self):
        program = self.program()
        program.window(LOGIN_WINDOW)
        self.assertEqual(shown_titles(program), [LOGIN_WINDOW])
        reach_main_menu(program)
        self.assertEqual(shown_titles(program), [MAIN_MENU])
        choose(program, INFORMATION_MENU, "Выход")
        self.assertEqual(program.wait_exit(), 0)

    def test_missing_password_file_is_reported_three_times_and_start_up_goes_on(self):
        program = self.program(files=("topozn.txt", "textart.bmp"))
        for _ in range(3):
            self.assertEqual(program.message_box(), "File not found.")
        login = program.window(LOGIN_WINDOW)
        program.click(login, *EXIT_BUTTON)
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
