import unittest

from kalventa_e2e import INFORMATION_MENU, MAIN_MENU, ProgramTestCase, choose


class StartUpTest(ProgramTestCase):
    def choose_exit(self, program):
        choose(program, INFORMATION_MENU, "Выход")

    def test_main_menu_appears_and_exit_ends_with_code_0(self):
        program = self.program()
        program.window(MAIN_MENU)
        self.choose_exit(program)
        self.assertEqual(program.wait_exit(), 0)

    def test_missing_password_file_is_reported_first_and_start_up_goes_on(self):
        program = self.program(files=("topozn.txt", "textart.bmp"))
        self.assertEqual(program.message_box(), "File not found.")
        program.window(MAIN_MENU)
        self.choose_exit(program)
        self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
