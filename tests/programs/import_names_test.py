"""Names in the button settings folder: the real import program, run quietly on a machine whose settings folder
holds names spelled otherwise than the package spells them. Afterwards the folder holds exactly the package's
entries, each under the name the package gives it, letter case included; where two entries of the package name
one file on this PC the import fails instead, and everything is as before."""

import os
import re
import shutil
import unittest

import harness
from hardening_test import import_tool, mkinstall
from import_program_test import PACKAGE, WATCHED, package, script

COMMANDS = ("", "commands.info", script("[BCD]", "1 = Button01"))
COMMAND = ("Button01\\", "command.info", script("[General]", "Version = 3"))
LOG = "C:\\Logs\\names.log"
# Without an identifier: an import writes the configuration exactly as the plan does.
CONFIG = script("[Button Settings]", "Shared = 0", "[Buttons]", "Number = 9")


def tree(host_folder):
    """{relative path with "/", as the disk spells it: bytes, or None for a folder}."""
    listing = {}
    for folder, folders, files in os.walk(host_folder):
        relative = os.path.relpath(folder, host_folder)
        for name in folders + files:
            path = os.path.join(folder, name)
            key = name if relative == "." else relative + "/" + name
            listing[key] = None if name in folders else open(path, "rb").read()
    return listing


def entries_tree(entries):
    """What the package's entries make of the settings folder, folders included."""
    listing = {}
    for folder, name, data in entries:
        parts = [p for p in folder.replace("/", "\\").split("\\") if p]
        for i in range(1, len(parts) + 1):
            listing["/".join(parts[:i])] = None
        listing["/".join(parts + [name])] = data
    return listing


class ImportNamesTest(unittest.TestCase):
    def setUp(self):
        self.machine = harness.Machine("import_names_" + self._testMethodName[5:30])
        self.addCleanup(self.machine.shutdown)
        self.folders = mkinstall(self.machine)
        self.settings = self.folders["sharedsettings"] + "specified settings\\"
        self.dll = import_tool()

    def lay_out(self, files):
        """The settings folder anew, holding just `files` ({relative path with "/": bytes})."""
        host = self.machine.host_path(self.settings)
        if host.exists():
            shutil.rmtree(host)
        self.machine.make_folder(self.settings)
        for relative, data in files.items():
            # Written on the host: Windows programs cannot make a name that ends with a dot.
            self.machine.write_file(self.settings + relative.replace("/", "\\"), data)

    def snapshot(self):
        return {root: self.machine.tree(root) for root in WATCHED}

    def test_every_entry_lands_as_the_package_spells_it(self):
        old = script("[General]", "Version = 2")
        cases = [
            # what the case shows, the settings folder before, the package's settings entries, imported
            ("a folder spelled with a forward slash", {}, [COMMANDS, ("Fwd/Slash\\", "file.txt", b"fwd")], True),
            ("a folder spelled with doubled separators", {}, [COMMANDS, ("Two\\\\Steps\\", "file.txt", b"2")], True),
            ("an old folder in capitals", {"BUTTON01/command.info": old}, [COMMANDS, COMMAND], True),
            ("an old folder in capitals with the entry's bytes", {"BUTTON01/command.info": COMMAND[2]},
             [COMMANDS, COMMAND], True),
            ("an old file named with a trailing dot", {"Sub.": b"old"}, [COMMANDS, COMMAND], True),
            ("an old file named with a trailing space", {"Sub ": b"old"}, [COMMANDS, COMMAND], True),
            ("an old folder named with a trailing dot", {"Dir./inner.txt": b"old"}, [COMMANDS, COMMAND], True),
            ("an old folder named with a trailing space", {"Dir /Sub./inner.txt": b"old"}, [COMMANDS, COMMAND], True),
            # LONG~NQX.TXT is Wine's short name of longfilename_abcdef.txt.
            ("the short name of an old file the package lacks", {"longfilename_abcdef.txt": b"old"},
             [COMMANDS, ("", "LONG~NQX.TXT", b"short")], True),
            ("a long name and its short name, both in the package", {},
             [COMMANDS, ("", "longfilename_abcdef.txt", b"long"), ("", "LONG~NQX.TXT", b"short")], False),
            ("one name in two cases", {}, [COMMANDS, ("", "naming.dat", b"a"), ("", "NAMING.DAT", b"b")], False),
            ("a file where the package has a folder", {}, [COMMANDS, COMMAND, ("", "Button01", b"a file")], False),
            ("a folder where the package has a file", {}, [COMMANDS, ("", "Button01", b"a file"), COMMAND], False),
        ]
        host = self.machine.host_path(self.settings)
        for name, before, entries, imported in cases:
            with self.subTest(name):
                self.machine.write_file(PACKAGE, self.dll + package([("", "Config.dat", CONFIG)] + entries))
                self.lay_out(before)
                machine = self.snapshot()
                verified = self.machine.run(self.machine.host_path(PACKAGE), "/verify")
                # The check ends as the import does: where two entries are one place it says the import
                # would fail. Only a short name is beyond it: the check changes nothing, so it cannot see
                # that the platform makes one file of a long name and its short name.
                foreseen_failure = not imported and "short name" not in name
                self.assertEqual(1 if foreseen_failure else 0, verified.status, verified)
                self.assertEqual(machine, self.snapshot())
                log = self.machine.host_path(LOG)
                if log.exists():
                    log.unlink()
                result = self.machine.run(self.machine.host_path(PACKAGE), "/q", "/log:" + LOG)
                if imported:
                    self.assertEqual(0, result.status, result)
                    self.assertEqual(entries_tree(entries), tree(host))
                    # The plan was what the import did.
                    plan = re.search(r"^Files: (\d+) would be written, (\d+) left as they are, (\d+) removed",
                                     verified.stdout, re.M)
                    done = re.search(r"\tSummary: .* written (\d+), unchanged (\d+), removed (\d+),",
                                     log.read_bytes().decode("utf-8"))
                    self.assertEqual(plan.groups(), done.groups(), verified.stdout)
                    again = self.machine.run(self.machine.host_path(PACKAGE), "/q")
                    self.assertEqual(0, again.status, again)
                    self.assertEqual(entries_tree(entries), tree(host))
                else:
                    self.assertEqual(1, result.status, result)
                    self.assertEqual(machine, self.snapshot())


if __name__ == "__main__":
    harness.main()
