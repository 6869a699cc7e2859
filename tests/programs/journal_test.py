"""The import's journal as an attacker and a careless administrator meet it: journals planted by another
account, a journal home that is a link, copies planted by another account, and a pending journal whose places
were replaced by links. The real import program runs quietly (/q) as the test user; "another account" is a
folder made from the host by root, which Wine shows with another owner (and a folder that everyone may write
shows an access entry that lets everyone write)."""

import os
import re
import unittest
import zlib

import harness
from import_program_test import PACKAGE, PROGRAM_FOLDER, package, typical_entries

JOURNALS = "C:\\ProgramData\\cfgunpack\\"
VICTIM = "C:\\victim\\"
LOG = "C:\\logs\\import.log"


def manifest(model, notes, journal_id="00000000-planted"):
    """A manifest in the journal's own format: a checked header, then checked notes (kind, place, copy)."""
    check = 0

    def line(body):
        nonlocal check
        check = zlib.crc32(("%08x\t%s" % (check, body)).encode("utf-8"))
        return ("%s\t%08x\r\n" % (body, check)).encode("utf-8")

    data = line("cfgunpack journal 2\t%s\t%s" % (model, journal_id))
    for number, (kind, place, copy) in enumerate(notes, 1):
        data += line("%d\t%s\t%s\t%s" % (number, kind, place, copy))
    return data


class JournalTest(unittest.TestCase):
    def setUp(self):
        self.machine = harness.Machine("journal_" + self._testMethodName[5:40])
        mkinstall = harness.build_path("tests", "support", "mkinstall.exe")
        done = self.machine.run(mkinstall, "s220", PROGRAM_FOLDER, "1.6.0.0", "0")
        self.assertEqual(0, done.status, done)
        self.folders = dict(line.split("=", 1) for line in done.lines)
        self.shared = self.folders["sharedsettings"]
        dll = harness.build_path("importtool", "cfgunpack.dll").read_bytes()
        self.machine.write_file(PACKAGE, dll + package(typical_entries()))
        self.machine.write_file(VICTIM + "victim.dat", b"the victim's own")
        self.config_before = self.machine.read_file(self.shared + "Config.dat")

    def tearDown(self):
        self.machine.shutdown()

    def as_root(self, windows_path):
        """Gives a folder and everything in it to root: made by another account, as Wine shows it."""
        host = self.machine.host_path(windows_path)
        for dirpath, dirnames, filenames in os.walk(host):
            for name in dirnames + filenames:
                os.lchown(os.path.join(dirpath, name), 0, 0)
        os.lchown(host, 0, 0)

    def plant(self, notes, with_copy=True):
        """A journal of the model, with a copy of the configuration that no import of ours ever made."""
        home = JOURNALS + "s220\\"
        self.machine.write_file(home + "journal.txt", manifest("s220", notes))
        if with_copy:
            self.machine.write_file(home + "kept\\1", b"planted configuration")
        return home

    def import_quietly(self):
        result = self.machine.run(self.machine.host_path(PACKAGE), "/q", "/log:" + LOG, timeout=120)
        log = self.machine.read_file(LOG).decode("utf-8", "replace") if self.machine.host_path(LOG).exists() else ""
        return result.status, log

    def hostile_notes(self):
        return [("moved", VICTIM + "victim.dat", "kept\\1"), ("new-folder", VICTIM, ""),
                ("copied", self.shared + "Config.dat", "kept\\1")]

    def set_aside(self):
        return [name for name in os.listdir(self.machine.host_path("C:\\ProgramData")) if ".untrusted-" in name] + [
            name for name in (os.listdir(self.machine.host_path(JOURNALS)) if self.machine.host_path(
                JOURNALS).exists() else []) if ".untrusted-" in name]

    def test_a_journal_another_account_could_write_is_set_aside_and_never_replayed(self):
        cases = [
            # name, how the journal is planted
            ("a home made by another account", lambda: self.as_root(JOURNALS)),
            ("a home everyone may write", lambda: os.chmod(self.machine.host_path(JOURNALS), 0o777)),
            ("copies planted by another account", lambda: self.as_root(JOURNALS + "s220\\kept")),
        ]
        for name, make_untrusted in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.plant(self.hostile_notes())
                make_untrusted()
                status, log = self.import_quietly()
                self.assertEqual(0, status, log)
                self.assertEqual(b"the victim's own", self.machine.read_file(VICTIM + "victim.dat"))
                self.assertNotEqual(b"planted configuration", self.machine.read_file(self.shared + "Config.dat"))
                self.assertIn("cannot be trusted", log)
                self.assertEqual(1, len(self.set_aside()), self.set_aside())
                self.assertFalse(self.machine.host_path(JOURNALS + "s220").exists())

    def test_a_journal_home_that_is_a_link_is_never_followed(self):
        self.machine.write_file("C:\\elsewhere\\s220\\journal.txt", manifest("s220", self.hostile_notes()))
        self.machine.write_file("C:\\elsewhere\\s220\\kept\\1", b"planted configuration")
        elsewhere = self.machine.tree("C:\\elsewhere")
        self.machine.make_link(JOURNALS[:-1], "C:\\elsewhere")
        status, log = self.import_quietly()
        self.assertIn("cannot be trusted (it is a link)", log)
        if status == 0:
            # Where the platform can move the link as itself, it is set aside as a link.
            aside = self.set_aside()
            self.assertEqual(1, len(aside), aside)
            self.assertTrue(self.machine.host_path("C:\\ProgramData\\" + aside[0]).is_symlink())
        else:
            # Wine follows links on every call: the link stays, and the import refuses, changing nothing.
            self.assertEqual(1, status, log)
            self.assertIn("could not be set aside", log)
            self.assertIn(JOURNALS, log)
            self.assertEqual(self.config_before, self.machine.read_file(self.shared + "Config.dat"))
            self.assertTrue(self.machine.host_path(JOURNALS[:-1]).is_symlink())
        # Nothing the link led to was read as a journal, and nothing of it changed.
        self.assertEqual(elsewhere, self.machine.tree("C:\\elsewhere"))
        self.assertEqual(b"the victim's own", self.machine.read_file(VICTIM + "victim.dat"))

    def test_a_trusted_journal_with_a_foreign_note_is_kept_whole_and_changes_nothing(self):
        home = self.plant(self.hostile_notes())
        before = self.machine.tree(home)
        for attempt in range(2):
            status, log = self.import_quietly()
            self.assertEqual(4, status, log)
            self.assertIn("outside the import's own folders", log)
            self.assertIn(home, log)
            self.assertEqual(before, self.machine.tree(home))
            self.assertEqual(b"the victim's own", self.machine.read_file(VICTIM + "victim.dat"))
            self.assertEqual(self.config_before, self.machine.read_file(self.shared + "Config.dat"))

    def test_a_restore_never_writes_through_a_link(self):
        # An import ended after it rewrote the configuration: its journal is sound and names only the
        # import's own places. Then someone replaces the shared settings folder by a link elsewhere.
        home = self.plant([("copied", self.shared + "Config.dat", "kept\\1")])
        host = self.machine.host_path(self.shared)
        os.rename(host, self.machine.host_path("C:\\moved-away"))
        self.machine.make_link(self.shared[:-1], "C:\\target")
        self.machine.make_folder("C:\\target")
        status, log = self.import_quietly()
        self.assertEqual(4, status, log)
        self.assertEqual([], os.listdir(self.machine.host_path("C:\\target")))
        self.assertTrue(self.machine.host_path(home + "kept\\1").exists())
        self.assertTrue(re.search("Could not put back .*Config.dat", log), log)


if __name__ == "__main__":
    harness.main()
