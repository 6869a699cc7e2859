"""Where the import's log may not go: the real import program, run quietly with a /log: that names a file the
import reads or changes, in any spelling. A log appends to whatever is at its place, and an import that puts
everything back does not take back what its log wrote; so such a log is a bad switch (status 7), refused before
anything is written or looked at, and the message names the place."""

import re
import unittest

import harness
from hardening_test import import_tool, mkinstall
from import_program_test import PACKAGE, PROGRAM_FOLDER, WATCHED, package, typical_entries

QUIET_LOG = "C:\\windows\\temp\\cfgunpack.log"
LINKED = "C:\\Logs\\Linked"  # made a link to the shared settings folder


class ImportLogTest(unittest.TestCase):
    def setUp(self):
        self.machine = harness.Machine("import_log_" + self._testMethodName[5:30])
        self.addCleanup(self.machine.shutdown)
        self.folders = mkinstall(self.machine)
        self.machine.write_file(PACKAGE, import_tool() + package(typical_entries()))

    def snapshot(self):
        return {root: self.machine.tree(root) for root in WATCHED + [PROGRAM_FOLDER, "C:\\Logs"]}

    def test_a_log_where_the_import_reads_or_changes_is_refused(self):
        shared = self.folders["sharedsettings"]
        config = self.folders["config"]
        self.machine.make_folder("C:\\Logs")
        self.machine.make_link(LINKED, shared[:-1])
        cases = [
            # the log, the place the message names, the other switches
            (config, "the shared Config.dat", ()),
            (config.upper(), "the shared Config.dat", ()),
            (shared + "specified settings\\..\\Config.dat", "the shared Config.dat", ()),
            (LINKED + "\\Config.dat", "the shared Config.dat", ()),
            (PACKAGE, "the package", ()),
            (PROGRAM_FOLDER + "TPX.ini", "the installation's TPX.ini", ()),
            (shared + "specified settings\\import.log", "the shared settings folder", ()),
            (shared + "settings\\new\\import.log", "the shared settings folder", ()),
            (LINKED + "\\import.log", "the shared settings folder", ()),
            (self.folders["profiles"] + "import.log", "the profiles folder", ()),
            ("C:\\ProgramData\\Onepress\\s220\\import.log", "the folder the import removes when it is done", ()),
            ("C:\\ProgramData\\cfgunpack\\import.log", "the import tool's journal folder", ()),
            # Also beside another bad switch, whose refusal the log would record.
            (PROGRAM_FOLDER + "TPX.ini", "the installation's TPX.ini", ("/wait:soon",)),
            (config, "the shared Config.dat", ("/log:C:\\Logs\\second.log",)),
        ]
        for log, place, others in cases:
            with self.subTest(log):
                quiet_log = self.machine.host_path(QUIET_LOG)
                if quiet_log.exists():
                    quiet_log.unlink()
                before = self.snapshot()
                result = self.machine.run(self.machine.host_path(PACKAGE), "/q", "/log:" + log, *others)
                self.assertEqual(7, result.status, result)
                self.assertRegex(result.stderr, r"The log cannot be written to %s: it would (write into|lie in) %s \("
                                 % (re.escape(log), re.escape(place)))
                self.assertEqual(before, self.snapshot())
                # The run that nobody watches says why in its default log.
                lines = quiet_log.read_bytes().decode("utf-8")
                self.assertIn("\tError: The log cannot be written to " + log, lines)
                self.assertIn("\tOutcome: refused: bad switches, nothing was looked at, exit status 7\r\n", lines)

        # Anywhere else the log is written, and the import goes ahead.
        result = self.machine.run(self.machine.host_path(PACKAGE), "/q", "/log:C:\\Logs\\import.log")
        self.assertEqual(0, result.status, result)
        self.assertIn(b"\tOutcome: imported, exit status 0\r\n", self.machine.read_file("C:\\Logs\\import.log"))


if __name__ == "__main__":
    harness.main()
