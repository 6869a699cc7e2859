"""cfgpack.exe run as a program under Wine: device lookup at start, the dialog's export, and the
command-line export in each of its forms, with the packages it writes read back byte by byte."""

import struct
import unittest

import harness

CAPTION = "Export Settings"
NINE = ("s220", "C:\\Apps\\s220")  # a nine-button model, newer profile layout
TWENTY = ("t50", "C:\\Apps\\t50")  # a twenty-button model, older layout with ".xml" descriptions
MARKER = "e175b30b-1af5-439b-9090-c65d3b5a5c06"
BOM = b"\xef\xbb\xbf"


def read_package(data):
    """(prefix length, [(folder, name, bytes)], model key, entry count, version) by the published layout."""
    trailer = data[-108:]
    marker = trailer[:74].decode("utf-16-le").split("\0")[0]
    if marker != MARKER:
        raise AssertionError("no package marker")
    key = trailer[80:96].decode("utf-16-le").split("\0")[0]
    count, size, version = struct.unpack("<IIi", trailer[96:108])
    at = len(data) - size
    prefix = at
    entries = []
    while at < len(data) - 108:
        folder_bytes, name_bytes, data_bytes = struct.unpack("<III", data[at:at + 12])
        at += 12
        folder = data[at:at + folder_bytes].decode("utf-16-le").split("\0")[0]
        at += folder_bytes
        name = data[at:at + name_bytes].decode("utf-16-le").split("\0")[0]
        at += name_bytes
        entries.append((folder, name, data[at:at + data_bytes]))
        at += data_bytes
    if at != len(data) - 108:
        raise AssertionError("entries do not end at the trailer")
    return prefix, entries, key, count, version


def config(lines):
    return BOM + "".join(line + "\r\n" for line in lines).encode("utf-8")


class ExportProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.machine = harness.Machine("export")
        exporttool = harness.build_path("exporttool")
        cls.import_tool = (exporttool / "cfgunpack.dll").read_bytes()
        for key, folder in (NINE, TWENTY):
            cls.machine.write_file(folder + "\\cfgpack.exe", exporttool / "cfgpack.exe")
            cls.machine.write_file(folder + "\\cfgunpack.dll", exporttool / "cfgunpack.dll")
            made = cls.machine.run(harness.build_path("tests", "support", "mkinstall.exe"), key, folder, "1.6.0.0", "0")
            if made.status != 0:
                raise RuntimeError("mkinstall failed: %r" % made)
            places = dict(line.split("=", 1) for line in made.lines)
            setattr(cls, "settings_" + key, places["settings"])
            setattr(cls, "profiles_" + key, places["profiles"])
        # A copy of the program without "TPX.dat", and one whose device type no model has.
        cls.machine.write_file("C:\\Tools\\NoDat\\cfgpack.exe", exporttool / "cfgpack.exe")
        cls.machine.write_file("C:\\Tools\\Unknown\\cfgpack.exe", exporttool / "cfgpack.exe")
        cls.machine.write_file("C:\\Tools\\Unknown\\TPX.dat",
                               config(["[Device]", "Type = 00000000-0000-0000-0000-000000000000"]))

    def export(self, model, *args):
        return self.machine.run(model[1] + "\\cfgpack.exe", *args)

    def package(self, windows_path):
        return read_package(self.machine.read_file(windows_path))

    def installed(self, key):
        return (self.machine.tree(getattr(self, "settings_" + key)), self.machine.tree(getattr(self, "profiles_" + key)))

    def start(self, program):
        running = self.machine.start(program)
        self.addCleanup(running.kill)
        return running

    # --- start-up --------------------------------------------------------------------------------------

    def test_without_a_known_device_type_the_message_shows_and_the_program_ends(self):
        for folder in ("C:\\Tools\\NoDat", "C:\\Tools\\Unknown"):
            with self.subTest(folder=folder):
                running = self.start(folder + "\\cfgpack.exe")
                self.assertEqual(0, self.machine.auto("wait", CAPTION).status)
                self.assertEqual([["Could not find device type."]], self.machine.auto("text", CAPTION).records)
                self.assertEqual(0, self.machine.auto("click", CAPTION, "OK").status)
                self.assertEqual(0, running.wait(60).status)
                self.assertEqual(0, self.machine.auto("wait", CAPTION, "--gone").status)

                result = self.machine.run(folder + "\\cfgpack.exe", "/out:C:\\Out\\nodevice.dat", "/dat")
                self.assertEqual(1, result.status, result)
                self.assertIn("Could not find device type.", result.stderr)
        self.assertFalse(self.machine.host_path("C:\\Out\\nodevice.dat").exists())

    def test_dialog_offers_the_models_buttons_and_cancel_writes_nothing(self):
        for (key, folder), count in ((NINE, 9), (TWENTY, 20)):
            with self.subTest(model=key):
                before = self.machine.tree("C:\\")
                running = self.start(folder + "\\cfgpack.exe")
                self.assertEqual(0, self.machine.auto("wait", CAPTION).status)
                self.assertEqual([str(n) for n in range(1, count + 1)],
                                 self.machine.auto("items", CAPTION, 1041).lines)
                self.assertEqual([str(count - 1)], self.machine.auto("state", CAPTION, 1041).lines)
                self.assertEqual(["1" if count == 20 else "0"], self.machine.auto("visible", CAPTION, 1038).lines)
                self.assertEqual(0, self.machine.auto("click", CAPTION, "Cancel").status)
                self.assertEqual(0, running.wait(60).status)
                after = self.machine.tree("C:\\")
                changed = {p for p in set(before) | set(after) if before.get(p) != after.get(p)}
                self.assertFalse({p for p in changed if not p.lower().startswith(("users/", "windows/"))}, changed)

    def test_dialog_export_through_the_save_dialog(self):
        before = self.installed(NINE[0])
        running = self.start(NINE[1] + "\\cfgpack.exe")
        self.assertEqual(0, self.machine.auto("wait", CAPTION).status)
        self.assertEqual(["1"], self.machine.auto("check", CAPTION, 1011, 1).lines)
        self.assertEqual(["0"], self.machine.auto("check", CAPTION, 1022, 0).lines)  # box 4
        self.assertEqual(["0"], self.machine.auto("check", CAPTION, 1040, 0).lines)  # a plain package
        self.machine.make_folder("C:\\Out")
        self.assertEqual(0, self.machine.auto("click", CAPTION, "Export...").status)
        save = self.machine.auto("wait", "Save As", "--class", "#32770")
        self.assertEqual(0, save.status, save)
        self.assertEqual(0, self.machine.auto("settext", "Save As", 1148, "C:\\Out\\from dialog").status)
        self.assertEqual(0, self.machine.auto("click", "Save As", 1).status)
        self.assertEqual(0, self.machine.auto("wait", CAPTION, "--class", "#32770").status)
        self.assertEqual([["Export Successful."]], self.machine.auto("text", CAPTION).records)
        self.assertEqual(0, self.machine.auto("click", CAPTION, "OK").status)
        self.assertEqual(0, running.wait(60).status)

        prefix, entries, key, count, version = self.package("C:\\Out\\from dialog.dat")
        self.assertEqual((0, "s220", 1, 3), (prefix, key, count, version))
        self.assertEqual([("", "config.dat")], [(f, n) for f, n, _ in entries])
        self.assertEqual(config(["[Button Settings]", "Shared = 0", "Restricted Button = 4;", "[Buttons]", "Number = 9",
                                 "[Menu]", "HideConfig = 0", "DisplayFileNamingOnly = 0"]), entries[0][2])
        self.assertEqual(before, self.installed(NINE[0]))

    # --- command line ----------------------------------------------------------------------------------

    def test_plain_package_with_the_dialogs_defaults_in_a_new_folder(self):
        result = self.export(NINE, "/out:C:\\Out\\New\\plain", "/dat")
        self.assertEqual(0, result.status, result)
        self.assertEqual(["Adding config.dat", "Export Successful.", "C:\\Out\\New\\plain.dat"], result.lines)
        prefix, entries, key, count, version = self.package("C:\\Out\\New\\plain.dat")
        self.assertEqual((0, "s220", 1), (prefix, key, count))
        self.assertEqual([("", "config.dat", config(["[Button Settings]", "Shared = 0", "[Buttons]", "Number = 9",
                                                      "[Menu]", "DisplayFileNamingOnly = 0"]))], entries)

    def test_self_running_package_with_every_option_and_the_current_settings(self):
        before = self.installed(TWENTY[0])
        result = self.export(TWENTY, "/out:C:\\Out\\full", "/buttons:12", "/allow:3;7", "/shared",
                             "/flyby:suppress", "/current")
        self.assertEqual(0, result.status, result)
        data = self.machine.read_file("C:\\Out\\full.exe")
        self.assertEqual(self.import_tool, data[:len(self.import_tool)])
        prefix, entries, key, count, version = read_package(data)
        self.assertEqual((len(self.import_tool), "t50", len(entries), 3), (prefix, key, count, version))
        self.assertEqual(("", "config.dat"), entries[0][:2])
        self.assertEqual(config(["[Button Settings]", "Shared = 1", "Restricted Button = 3;7;", "ID = ",
                                 "[Buttons]", "Number = 12", "[Menu]", "HideConfig = 0",
                                 "DisplayFileNamingOnly = 0", "[Flyby Mode]", "Silent = 1"]), entries[0][2])
        settings, profiles = before
        stored = {(f + n).lower(): d for f, n, d in entries[1:]}
        for path, info in settings.items():
            if info is not None:
                self.assertIn(path.replace("/", "\\").lower(), stored)
        driver_profiles = "vsc_norvik\\vsc_t50\\twain\\profiles\\"
        xml = [d for p, d in stored.items() if p.startswith(driver_profiles) and p.endswith(".xml")
               and b"twain_32" in d]
        self.assertTrue(xml)
        for d in xml:
            self.assertIn(b"<%systemdir%>twain_32", d)
            self.assertIn(b"<%sharedappdir%>", d)
        self.assertEqual(len(entries), len(result.lines) - 2)
        self.assertEqual(before, self.installed(TWENTY[0]))

    def test_deny_per_user_and_file_naming_only(self):
        result = self.export(NINE, "/out:C:\\Out\\deny.dat", "/dat", "/deny", "/peruser", "/flyby:show",
                             "/namingonly")
        self.assertEqual(0, result.status, result)
        _, entries, _, _, _ = self.package("C:\\Out\\deny.dat")
        self.assertEqual(config(["[Button Settings]", "Shared = 0", "ID = ", "[Buttons]", "Number = 9", "[Menu]",
                                 "HideConfig = 1", "DisplayFileNamingOnly = 1", "[Flyby Mode]", "Silent = 0"]),
                         entries[0][2])
        self.assertGreater(len(entries), 1)  # file naming only carries the current settings along

    def test_a_relative_name_is_placed_in_the_current_folder(self):
        result = self.export(NINE, "/out:relative", "/dat")
        self.assertEqual(0, result.status, result)
        self.assertEqual("s220", self.package("C:\\relative.dat")[2])

    def test_refused_arguments_write_nothing(self):
        # The extension is judged before a missing folder is made for the package.
        cases = [
            ((NINE, "/out:C:\\Out\\Bad\\x.txt", "/dat"), "Only .dat file can be exported."),
            ((NINE, "/out:C:\\Out\\Bad\\x.dat"), "Only .exe file can be exported."),
            ((NINE, "/out:C:\\Out\\Bad\\x.dat", "/dat", "/buttons:10"), "this scanner has 9 buttons"),
            ((TWENTY, "/out:C:\\Out\\Bad\\x.exe", "/allow:21"), "button 21 does not exist"),
            ((NINE, "/out:C:\\Out\\Bad\\x.dat", "/dat", "/frobnicate"), "Unknown switch: /frobnicate"),
            ((NINE, "/dat"), "/out:<file>"),
        ]
        for (model, *args), message in cases:
            with self.subTest(args=args):
                result = self.export(model, *args)
                self.assertEqual(2, result.status, result)
                self.assertIn(message, result.stderr)
        self.assertFalse(self.machine.host_path("C:\\Out\\Bad").exists())
        usage = self.export(NINE, "/?")
        self.assertEqual(0, usage.status, usage)
        self.assertIn("Usage: cfgpack.exe /out:<file>", usage.stdout)

    def test_a_package_that_cannot_be_written_is_a_failure(self):
        locked = self.machine.write_file("C:\\Out\\locked.dat", b"keep me")
        locked.chmod(0o444)  # read-only to Wine as well
        self.addCleanup(locked.chmod, 0o644)
        result = self.export(NINE, "/out:C:\\Out\\locked.dat", "/dat")
        self.assertEqual(1, result.status, result)
        self.assertIn("Could not export the file to the requested location.", result.stderr)
        self.assertEqual(b"keep me", locked.read_bytes())


if __name__ == "__main__":
    harness.main()
