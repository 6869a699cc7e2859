"""Links where an import expects folders and files: the real import program, run silently on a machine
whose button settings or profiles have a symbolic link planted in them (made from the host, as Wine shows
links: a link to a folder is a folder with the reparse-point attribute, a link to a file a plain file, a
dangling link nothing at all). Whatever the import's outcome, nothing outside the folders it owns changes,
and every link is still the same link afterwards."""

import os
import unittest

import harness
from import_program_test import FAILED, PACKAGE, PROGRAM_FOLDER, newer_profile, package, script, typical_entries

OUTSIDE = "C:\\outside\\"


class LinksTest(unittest.TestCase):
    def setUp(self):
        self.machine = harness.Machine("links_" + self._testMethodName[5:40])
        mkinstall = harness.build_path("tests", "support", "mkinstall.exe")
        done = self.machine.run(mkinstall, "s220", PROGRAM_FOLDER, "1.6.0.0", "0")
        self.assertEqual(0, done.status, done)
        self.folders = dict(line.split("=", 1) for line in done.lines)
        self.settings = self.folders["sharedsettings"] + "specified settings\\"
        self.profiles = self.folders["profiles"]
        dll = harness.build_path("importtool", "cfgunpack.dll").read_bytes()
        self.machine.write_file(PACKAGE, dll + package(typical_entries()))
        # The button settings folder as an earlier import left it.
        self.machine.write_file(self.settings + "Button01\\command.info", b"[General]\r\n")
        self.machine.write_file(self.settings + "Button05\\command.info", b"[General]\r\n")
        self.machine.write_file(OUTSIDE + "precious.txt", b"not the import's")
        self.machine.write_file(OUTSIDE + "Kept Folder\\inner.txt", b"also not the import's")
        self.machine.write_file(OUTSIDE + "scan01.profile", newer_profile("Elsewhere"))
        # Exactly the bytes of the package's entry: a link to it is still no file of the folder.
        self.machine.write_file(OUTSIDE + "command.info", script("[General]", "Version = 3"))

    def tearDown(self):
        self.machine.shutdown()

    def link(self, windows_path, target_windows_path):
        """Replaces whatever is at windows_path by a symbolic link to target_windows_path."""
        host = self.machine.host_path(windows_path)
        if host.is_symlink() or host.is_file():
            host.unlink()
        elif host.is_dir():
            # Keep what was there, outside, so that the link leads to real settings.
            os.rename(host, self.machine.host_path(OUTSIDE) / ("was " + host.name))
        self.machine.make_link(windows_path, target_windows_path)

    def snapshot(self):
        return {root: self.machine.tree(root) for root in ("C:\\users", "C:\\ProgramData", OUTSIDE)}

    def import_silently(self):
        """Runs the package with /s; answers the failure message when there is one. The exit status."""
        program = self.machine.start(self.machine.host_path(PACKAGE), "/s")
        self.addCleanup(program.kill)
        # A failure shows its message even in a silent run: waited for briefly, then answered.
        found = self.machine.auto("wait", "OPSettings", "--class", "#32770", "--timeout", "8000")
        if found.status == 0:
            self.assertEqual([[FAILED]], self.machine.auto("text", "OPSettings").records)
            self.assertEqual(0, self.machine.auto("click", "OPSettings", "OK").status)
        return program.wait(60).status

    def test_links_at_every_place_an_import_touches(self):
        cases = [
            # name, where the link is, what it leads to, the import's outcome on this platform
            ("settings folder, outside", self.settings[:-1], OUTSIDE + "Kept Folder", 1),
            ("settings folder, inside", self.settings[:-1], self.folders["sharedsettings"] + "Linked", 1),
            ("settings folder, dangling", self.settings[:-1], OUTSIDE + "nowhere", 1),
            ("button folder, outside", self.settings + "Button05", OUTSIDE + "Kept Folder", 1),
            ("settings file with the entry's bytes, outside", self.settings + "Button01\\command.info",
             OUTSIDE + "command.info", 1),
            ("profiles folder, outside", self.profiles[:-1], OUTSIDE + "Kept Folder", 1),
            ("profile file, outside", self.profiles + "scan01.profile", OUTSIDE + "scan01.profile", 1),
            ("profile file, inside", self.profiles + "scan01.profile", self.profiles + "scan02.profile", 1),
            ("profile file, dangling", self.profiles + "mine01.profile", OUTSIDE + "nowhere.profile", 1),
            # A link the import has no business with stays as it is, and the import goes ahead.
            ("unrelated file, outside", self.profiles + "other.txt", OUTSIDE + "precious.txt", 0),
        ]
        for name, where, target, status in cases:
            with self.subTest(name):
                self.setUp_case(where, target)
                before = self.snapshot()
                self.assertEqual(status, self.import_silently())
                after = self.snapshot()
                self.assertEqual(before[OUTSIDE], after[OUTSIDE])
                if status != 0:
                    self.assertEqual(before, after)
                self.assertTrue(self.machine.host_path(where).is_symlink())
                self.assertEqual(str(self.machine.host_path(target)), os.readlink(self.machine.host_path(where)))

    def setUp_case(self, where, target):
        """A fresh machine for each case."""
        self.machine.shutdown()
        self.tearDown()
        self.setUp()
        if "Linked" in target:
            self.machine.write_file(target + "\\command.info", b"inside")
        self.link(where, target)


if __name__ == "__main__":
    harness.main()
