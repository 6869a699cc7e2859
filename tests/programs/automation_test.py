"""The program-test loop end to end: a Windows program under Wine, driven through winauto from the host."""

import unittest

import harness

DEMO_TEXT = 'Known text & "more" \u00e9\r\nSecond line'
DIALOG = "Framework Test Dialog"


def demo():
    return harness.build_path("tests", "automation", "autodemo.exe")


class AutomationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.machine = harness.Machine("automation")

    def start(self, *args):
        program = self.machine.start(demo(), *args)
        self.addCleanup(program.kill)
        return program

    def auto_ok(self, *args):
        result = self.machine.auto(*args)
        self.assertEqual(0, result.status, result)
        return result

    def test_message_box_is_read_and_answered(self):
        # The demo's exit status is the button pressed: IDOK 1, IDYES 6, IDNO 7.
        cases = [((), "OK", 1), (("yesno",), "No", 7), (("yesno",), "&Yes", 6)]
        for args, button, status in cases:
            with self.subTest(button=button):
                program = self.start(*args)
                self.auto_ok("wait", "autodemo", "--class", "#32770", "--has", 65535)
                # A window of that caption without such a control: none.
                self.assertEqual(1, self.machine.auto("wait", "autodemo", "--has", 1001, "--timeout", 300).status)
                self.assertEqual([[DEMO_TEXT]], self.auto_ok("text", "autodemo").records)
                self.auto_ok("click", "autodemo", button)
                self.assertEqual(status, program.wait(60).status)
                self.auto_ok("wait", "autodemo", "--gone")

    def test_dialog_controls_are_driven_as_a_user_would(self):
        program = self.start("dialog")
        self.auto_ok("wait", DIALOG)
        self.assertEqual(["0"], self.auto_ok("enabled", DIALOG, 1002).lines)
        # A person cannot press what is disabled: the helper refuses too.
        self.assertEqual(1, self.machine.auto("click", DIALOG, 1002).status)

        self.assertEqual(["1"], self.auto_ok("check", DIALOG, 1001).lines)
        self.assertEqual(["1"], self.auto_ok("enabled", DIALOG, 1002).lines)
        self.auto_ok("click", DIALOG, 1002)
        self.assertEqual(["1"], self.auto_ok("state", DIALOG, 1002).lines)

        self.assertEqual([str(n) for n in range(1, 13)], self.auto_ok("items", DIALOG, 1005).lines)
        self.assertEqual(["11"], self.auto_ok("state", DIALOG, 1005).lines)
        self.assertEqual(["4"], self.auto_ok("select", DIALOG, 1005, 4).lines)
        self.assertEqual(["Selected 5"], self.auto_ok("text", DIALOG, 1006).lines)
        self.assertEqual(["0"], self.auto_ok("check", DIALOG, 1001, 0).lines)

        self.auto_ok("click", DIALOG, "OK")
        # Details switch off (0), detail option checked (2), first radio (0), fifth count (4 x 8).
        self.assertEqual(2 + 32, program.wait(60).status)

    def test_closing_the_dialog_cancels_it(self):
        program = self.start("dialog")
        self.auto_ok("close", DIALOG)
        self.assertEqual(100 + 2, program.wait(60).status)  # IDCANCEL

    def test_failures_are_reported_by_exit_status(self):
        self.assertEqual(1, self.machine.auto("wait", "No Such Window", "--timeout", 300).status)
        self.assertEqual(2, self.machine.auto("no-such-command").status)

    def test_files_written_by_the_harness_are_usable_by_the_windows_side(self):
        folder = "C:\\users\\Public\\Documents\\harness"
        self.machine.write_file(folder + "\\sub\\a.txt", b"first\r\n")
        result = self.machine.run("cmd", "/c", "copy", folder + "\\sub\\a.txt", folder + "\\sub\\b.txt")
        self.assertEqual(0, result.status, result)
        listing = self.machine.tree(folder)
        self.assertEqual({"sub", "sub/a.txt", "sub/b.txt"}, set(listing))
        self.assertIsNone(listing["sub"])
        self.assertEqual(listing["sub/a.txt"], listing["sub/b.txt"])
        self.assertEqual(7, listing["sub/a.txt"][0])
        self.assertEqual(self.machine.host_path(folder.upper() + "\\SUB\\A.TXT"),
                         self.machine.host_path(folder + "\\sub\\a.txt"))


if __name__ == "__main__":
    harness.main()
