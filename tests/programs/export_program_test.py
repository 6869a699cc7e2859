"""cfgpack.exe run as a program under Wine: device lookup at start, the dialog's export, and the
command-line export in each of its forms, with the packages it writes read back byte by byte."""

import hashlib
import os
import re
import shutil
import struct
import time
import unittest

import harness

CAPTION = "Export Settings"
FAILED = "Could not export the file to the requested location."
TOO_LONG = "The path is too long."
REFUSED = "The package cannot be written to "
LOG_REFUSED = "The log cannot be written to "
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t")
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


def digest_line(data):
    """What the export prints to identify a package: the SHA-256 of its payload, from its first entry to the
    end of its trailer (never the import tool before it)."""
    size = struct.unpack("<I", data[-8:-4])[0]
    return "Package SHA-256: " + hashlib.sha256(data[len(data) - size:]).hexdigest()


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
            setattr(cls, "places_" + key, places)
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
        self.assertEqual(["Adding config.dat", "Export Successful.", "C:\\Out\\New\\plain.dat",
                          digest_line(self.machine.read_file("C:\\Out\\New\\plain.dat"))], result.lines)
        prefix, entries, key, count, version = self.package("C:\\Out\\New\\plain.dat")
        self.assertEqual((0, "s220", 1), (prefix, key, count))
        self.assertEqual([("", "config.dat", config(["[Button Settings]", "Shared = 0", "[Buttons]", "Number = 9",
                                                      "[Menu]", "DisplayFileNamingOnly = 0"]))], entries)
        # Put behind the import tool (as the README tells administrators to), it is a self-running
        # package like any other: sound, of its model, and named by the same digest.
        copied = self.machine.run("cmd.exe", "/c", "copy", "/b", NINE[1] + "\\cfgunpack.dll", "+",
                                  "C:\\Out\\New\\plain.dat", "C:\\Out\\New\\plain.exe")
        self.assertEqual(0, copied.status, copied)
        checked = self.machine.run("C:\\Out\\New\\plain.exe", "/verify")
        self.assertEqual(0, checked.status, checked)
        self.assertIn("Package check: sound", checked.lines)
        self.assertIn(digest_line(self.machine.read_file("C:\\Out\\New\\plain.dat")), checked.lines)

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
        self.assertEqual(len(entries), len(result.lines) - 3)
        self.assertEqual(digest_line(data), result.lines[-1])
        self.assertNotEqual("Package SHA-256: " + hashlib.sha256(data).hexdigest(), result.lines[-1])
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
            ((NINE, "/out:C:\\Out\\Bad\\" + "x" * 300 + ".dat", "/dat"), TOO_LONG),
            ((NINE, "/out:C:\\Out\\Bad\\" + "f" * 240 + "\\x.dat", "/dat"), TOO_LONG),  # no room beside it
            ((NINE, "/out:C:\\Out\\Bad\\x.dat", "/dat", "/log:"), "/log needs a file name"),
            ((NINE, "/out:C:\\Out\\Bad\\x.dat", "/dat", "/log"), "/log needs a file name"),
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

    # --- what exists is never harmed -------------------------------------------------------------------

    def probe(self, *args):
        result = self.machine.run(harness.build_path("tests", "support", "fileprobe.exe"), *args)
        self.assertEqual(0, result.status, result)
        return result.lines[0]

    def hold(self, access, sharing, *paths):
        """Another program holding the files open until the returned function is called (or the test ends)."""
        marker = "C:\\users\\Public\\held-%d" % time.monotonic_ns()
        holder = self.machine.start(harness.build_path("tests", "support", "fileprobe.exe"), "hold", access, sharing,
                                    marker, *paths)
        self.addCleanup(holder.kill)
        deadline = time.monotonic() + 60
        while not self.machine.host_path(marker).exists():
            if not holder.running():
                self.fail("the files could not be held: %r" % holder.wait())
            if time.monotonic() > deadline:
                self.fail("the files were not held in time")
            time.sleep(0.1)
        self.machine.host_path(marker).unlink()
        return holder.kill

    def state(self, key):
        """Every folder of the installation as a tree (with the programs beside it), and the temporary
        folder, where an export makes nothing."""
        places = getattr(self, "places_" + key)
        trees = {name: self.machine.tree(places[name]) for name in ("program", "sharedsettings", "settings",
                                                                    "profiles")}
        trees["temporary folder"] = self.machine.tree(self.temp)
        return trees

    @property
    def temp(self):
        if not hasattr(ExportProgramTest, "_temp"):
            ExportProgramTest._temp = self.probe("temp")
        return ExportProgramTest._temp

    def file_state(self, windows_path):
        host = self.machine.host_path(windows_path)
        st = os.stat(host)
        try:
            dos = os.getxattr(host, "user.DOSATTRIB")
        except OSError:
            dos = None
        return host.read_bytes(), st.st_mode, dos

    def test_outputs_at_the_installations_own_places_are_refused_and_nothing_is_written(self):
        places = self.places_s220
        program = NINE[1]
        short_config = self.probe("short", places["config"])
        self.assertNotEqual(short_config.lower(), places["config"].lower())
        # Links to a guarded folder and to a guarded file (Unix symbolic links, as Wine shows them).
        links = self.machine.make_folder("C:\\Out\\Links")
        for name, target in (("profiles", places["profiles"]), ("tpx.dat", program + "\\TPX.dat")):
            if not (links / name).is_symlink():
                self.machine.make_link("C:\\Out\\Links\\" + name, target)
        cases = [
            (("/out:" + program + "\\TPX.dat", "/dat"), "the installation's TPX.dat"),
            (("/out:C:\\APPS\\S220\\Sub\\..\\tpx.DAT", "/dat"), "the installation's TPX.dat"),
            (("/out:" + program + "\\cfgpack",), "the export tool itself"),
            (("/out:" + places["config"], "/dat"), "the shared Config.dat"),
            (("/out:" + short_config, "/dat"), "the shared Config.dat"),
            (("/out:" + places["sharedsettings"] + "pkg.exe",), "the shared settings folder"),
            (("/out:" + places["settings"] + "Button01\\new\\x.dat", "/dat", "/current"),
             "the button settings folder"),
            (("/out:" + places["profiles"] + "pkg.exe", "/current"), "the profiles folder"),
            (("/out:C:\\ProgramData\\cfgunpack\\s220\\pkg.exe",), "the import tool's journal folder"),
            (("/out:C:\\Out\\Links\\profiles\\pkg.dat", "/dat"), "the profiles folder"),
            (("/out:C:\\Out\\Links\\tpx.dat", "/dat"), "the installation's TPX.dat"),
        ]
        before = self.state("s220")
        for args, place in cases:
            with self.subTest(args=args):
                result = self.export(NINE, *args)
                self.assertEqual(2, result.status, result)
                self.assertIn(REFUSED, result.stderr)
                self.assertIn(place, result.stderr)
                self.assertEqual(before, self.state("s220"))

    def test_a_log_at_the_installations_own_places_or_at_the_package_is_refused_and_nothing_is_written(self):
        places = self.places_s220
        program = NINE[1]
        out_folder = "C:\\Out\\LogPlaces"
        out = out_folder + "\\pkg.exe"
        first = self.export(NINE, "/out:" + out)  # a package the log must not append to
        self.assertEqual(0, first.status, first)
        short_config = self.probe("short", places["config"])
        links = self.machine.make_folder("C:\\Out\\LogLinks")
        for name, target in (("profiles", places["profiles"]), ("tpx.dat", program + "\\TPX.dat"),
                             ("out", out_folder)):
            if not (links / name).is_symlink():
                self.machine.make_link("C:\\Out\\LogLinks\\" + name, target)
        cases = [
            (("/log:" + program + "\\TPX.dat",), "the installation's TPX.dat"),
            # Also beside a refused switch, whose refusal the log would record.
            (("/log:C:\\APPS\\S220\\Sub\\..\\tpx.DAT", "/frobnicate"), "the installation's TPX.dat"),
            (("/log:C:\\Out\\LogLinks\\tpx.dat",), "the installation's TPX.dat"),
            (("/log:" + program + "\\TPX.ini",), "the installation's TPX.ini"),
            (("/log:" + program + "\\cfgpack.exe",), "the export tool itself"),
            (("/log:" + program + "\\CFGUNPACK.DLL",), "the import tool cfgunpack.dll"),
            (("/log:" + short_config,), "the shared Config.dat"),
            (("/log:" + places["sharedsettings"] + "export.log",), "the shared settings folder"),
            (("/log:" + places["settings"] + "Button01\\export.log",), "the button settings folder"),
            (("/log:C:\\Out\\LogLinks\\profiles\\export.log",), "the profiles folder"),
            (("/log:C:\\ProgramData\\cfgunpack\\s220\\export.log",), "the import tool's journal folder"),
            (("/log:" + out.upper(),), "the package"),
            (("/log:C:\\Out\\LogLinks\\out\\pkg.exe", "/bogus"), "the package"),
            (("/log:" + out_folder + "\\cfg1A2B.tmp",), "the package's temporary file"),
        ]
        before = self.state("s220")
        package = self.machine.tree(out_folder)
        for args, place in cases:
            with self.subTest(args=args):
                result = self.export(NINE, "/out:" + out, *args)
                self.assertEqual(2, result.status, result)
                self.assertIn(LOG_REFUSED, result.stderr)
                self.assertIn(place, result.stderr)
                self.assertEqual(before, self.state("s220"))
                self.assertEqual(package, self.machine.tree(out_folder))
                self.assertFalse(self.machine.host_path("C:\\ProgramData\\cfgunpack").exists())
        # The package named without its extension is still the package.
        result = self.export(NINE, "/out:" + out_folder + "\\pkg", "/log:" + out)
        self.assertEqual(2, result.status, result)
        self.assertIn("the package", result.stderr)
        self.assertEqual(package, self.machine.tree(out_folder))
        # A log beside the package, of another name, is written.
        logged = self.export(NINE, "/out:" + out, "/log:" + out_folder + "\\pkg.log")
        self.assertEqual(0, logged.status, logged)
        self.assertIn("Outcome: written, exit status 0", self.machine.read_file(out_folder + "\\pkg.log").decode())

    def test_the_dialog_refuses_such_an_output_and_stays_open(self):
        profiles = self.places_s220["profiles"]
        before = self.state("s220")
        running = self.start(NINE[1] + "\\cfgpack.exe")
        self.assertEqual(0, self.machine.auto("wait", CAPTION).status)
        self.assertEqual(["0"], self.machine.auto("check", CAPTION, 1040, 0).lines)  # a plain package
        self.assertEqual(0, self.machine.auto("click", CAPTION, "Export...").status)
        self.assertEqual(0, self.machine.auto("wait", "Save As", "--class", "#32770").status)
        self.assertEqual(0, self.machine.auto("settext", "Save As", 1148, profiles + "pkg.dat").status)
        self.assertEqual(0, self.machine.auto("click", "Save As", 1).status)
        box = self.machine.auto("text", CAPTION, "--has", "65535")
        self.assertEqual(0, box.status, box)
        self.assertIn(REFUSED + profiles + "pkg.dat", box.records[0][0])
        self.assertIn("the profiles folder", box.records[0][0])
        self.assertEqual(0, self.machine.auto("click", CAPTION, "OK", "--has", "65535").status)
        # The export dialog is there again for another choice; this time the user cancels.
        self.assertEqual(["1"], self.machine.auto("visible", CAPTION, 1004).lines)
        self.assertEqual(0, self.machine.auto("click", CAPTION, "Cancel").status)
        self.assertEqual(0, running.wait(60).status)
        self.assertEqual(before, self.state("s220"))

    def test_a_failed_re_export_keeps_the_good_package(self):
        out = "C:\\Out\\Keep\\pkg.exe"
        first = self.export(NINE, "/out:" + out, "/current")
        self.assertEqual(0, first.status, first)
        good, good_folder = self.file_state(out), self.machine.tree("C:\\Out\\Keep")
        settings = self.settings_s220
        cases = [
            ("a read-only settings file", settings + "preferences.dat", "read-only", None),
            ("a settings file another program holds", settings + "Button01\\naming.dat", "held", None),
            ("a command file another program holds, which cannot be annotated", settings + "Button01\\command.info",
             "held", "Could not record the original location in " + settings + "Button01\\command.info"),
            ("a read-only command file", settings + "Button02\\command.info", "read-only",
             settings + "Button02\\command.info is read-only"),
            # Anyone who may write the settings could plant a link to another user's files: the export
            # never packs what a link leads to.
            ("a link in the settings folder to a folder elsewhere", settings + "Planted", "link",
             settings + "Planted is a link; the export does not follow links"),
        ]
        log = "C:\\Logs\\keep.log"
        for what, path, obstacle, logged in cases:
            with self.subTest(what):
                host = self.machine.host_path(path)
                if obstacle == "read-only":
                    host.chmod(0o444)  # read-only to Wine as well
                    self.addCleanup(host.chmod, 0o644)
                    release = lambda: host.chmod(0o644)
                elif obstacle == "link":
                    self.machine.write_file("C:\\Private\\secret.txt", b"not for the package")
                    self.machine.make_link(path, "C:\\Private")
                    release = lambda: host.unlink(missing_ok=True)
                    self.addCleanup(release)
                else:
                    release = self.hold("read", "none", path)
                before = self.state("s220")
                result = self.export(NINE, "/out:" + out, "/current", "/log:" + log)
                self.assertEqual(1, result.status, result)
                self.assertIn(FAILED, result.stderr)
                self.assertEqual(good, self.file_state(out))
                self.assertEqual(good_folder, self.machine.tree("C:\\Out\\Keep"))  # and no temporary file
                self.assertEqual(before, self.state("s220"))
                release()
                if logged:
                    self.assertIn(logged, self.machine.read_file(log).decode("utf-8"))

    def test_a_killed_export_leaves_the_good_package_and_nothing_beside_it_nor_in_the_temporary_folder(self):
        out_folder = "C:\\Out\\Killed"
        out = out_folder + "\\pkg.exe"
        first = self.export(NINE, "/out:" + out, "/current")
        self.assertEqual(0, first.status, first)
        good, good_folder = self.file_state(out), self.machine.tree(out_folder)
        # A large settings file (sparse: free for the host) keeps the export writing long enough
        # to be killed half-way through the package.
        large = self.machine.write_file(self.settings_s220 + "large.bin", b"")
        self.addCleanup(large.unlink, missing_ok=True)
        with open(large, "r+b") as f:
            f.truncate(1 << 30)
        temp = self.machine.tree(self.temp)
        running = self.machine.start(NINE[1] + "\\cfgpack.exe", "/out:" + out, "/current")
        self.addCleanup(running.kill)
        folder, deadline = self.machine.host_path(out_folder), time.monotonic() + 60

        def half_written():
            for entry in os.scandir(folder):
                try:
                    if entry.name.lower().startswith("cfg") and entry.stat().st_size > 0:
                        return True
                except FileNotFoundError:
                    pass
            return False

        while not half_written():
            if not running.running():
                self.fail("the export ended before it could be killed: %r" % running.wait())
            self.assertLess(time.monotonic(), deadline, "the export wrote nothing beside its output")
            time.sleep(0.005)
        running.kill()
        # The half-written package goes with the program's last handle, which Wine's server closes
        # a moment after the kill.
        deadline = time.monotonic() + 30
        while sorted(os.listdir(folder)) != sorted(good_folder) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(good_folder, self.machine.tree(out_folder))
        self.assertEqual(good, self.file_state(out))
        # What the export made on its way (the annotated command files among them) was never on disk.
        self.assertEqual(temp, self.machine.tree(self.temp))

        large.unlink()
        again = self.export(NINE, "/out:" + out, "/current")
        self.assertEqual(0, again.status, again)
        self.assertEqual(["pkg.exe"], os.listdir(folder))

    def test_files_readable_only_and_held_by_readers_are_exported(self):
        # The profiles belong to the administrator: the user who exports may read them, not change them.
        # And another program reads the settings files and profiles while the export runs.
        places = self.places_t50
        profiles = self.machine.host_path(places["profiles"])
        profile_files = [p for p in profiles.rglob("*") if p.is_file()]
        self.assertTrue(any(p.suffix.lower() == ".xml" for p in profile_files))
        self.assertTrue(any(p.suffix.lower() != ".xml" for p in profile_files))
        for p in profile_files:
            if os.geteuid() == 0:
                os.chown(p, 0, 0)
                self.addCleanup(harness._chown_to_test_user, p)
            else:
                p.chmod(0o444)
                self.addCleanup(p.chmod, 0o644)
        # Files read through the settings-file loader (the command files) are left alone: it opens without sharing.
        settings = self.machine.host_path(places["settings"])
        held = [p for p in settings.rglob("*") if p.is_file() and not p.name.lower().endswith(".info")]
        held += profile_files
        self.assertGreater(len(held), len(profile_files))
        before = self.state("t50")
        # The import tool at the head of a self-running package is only read as well.
        release = self.hold("read", "read", TWENTY[1] + "\\cfgunpack.dll",
                            *[self.machine.windows_path(p) for p in held])
        result = self.export(TWENTY, "/out:C:\\Out\\Shared\\pkg.exe", "/current")
        release()
        self.assertEqual(0, result.status, result)
        self.assertEqual(before, self.state("t50"))
        prefix, entries, _, _, version = self.package("C:\\Out\\Shared\\pkg.exe")
        self.assertEqual((len(self.import_tool), 3), (prefix, version))
        stored = {(f + n).lower(): d for f, n, d in entries[1:]}
        for p in held:
            if p.suffix.lower() == ".xml":
                continue
            if p.is_relative_to(settings):
                entry = str(p.relative_to(settings)).replace("/", "\\").lower()
            else:
                entry = ("vsc_norvik\\vsc_t50\\twain\\profiles\\" +
                         str(p.relative_to(profiles)).replace("/", "\\")).lower()
            self.assertEqual(p.read_bytes(), stored.get(entry), entry)
        self.assertEqual(len(entries), 1 + len(before["settings"]) - sum(v is None for v in before["settings"].values())
                         + len(profile_files))

    def test_the_log_records_each_step_and_the_outcome(self):
        log = "C:\\Logs\\New\\export.log"
        written = self.export(NINE, "/out:C:\\Out\\Logged\\pkg.dat", "/dat", "/current", "/LOG:" + log)
        self.assertEqual(0, written.status, written)
        refused = self.export(NINE, "/out:" + NINE[1] + "\\TPX.dat", "/dat", "/log:" + log)
        self.assertEqual(2, refused.status, refused)

        lines = self.machine.read_file(log).decode("utf-8").split("\r\n")
        self.assertEqual("", lines.pop())
        for line in lines:
            self.assertRegex(line, STAMP)
        texts = [line.split("\t", 1)[1] for line in lines]
        _, entries, _, _, _ = self.package("C:\\Out\\Logged\\pkg.dat")
        first = texts[:texts.index("Outcome: written, exit status 0") + 1]
        self.assertEqual("Program: " + NINE[1] + "\\cfgpack.exe", first[0])
        self.assertEqual("Command line: /out:C:\\Out\\Logged\\pkg.dat /dat /current /LOG:" + log, first[1])
        self.assertTrue(first[2].startswith("Installation found: "), first[2])
        self.assertIn("(model key s220), TPX.dat in " + NINE[1], first[2])
        added = [t.split(" from ")[0][len("Added "):] for t in first if t.startswith("Added ")]
        self.assertEqual(["config.dat, the button configuration"] + [f + n for f, n, _ in entries[1:]], added)
        self.assertEqual(["Package written: C:\\Out\\Logged\\pkg.dat (plain data file, model s220, settings "
                          "version 3, %d entries)" % len(entries), "Message: Export Successful.",
                          digest_line(self.machine.read_file("C:\\Out\\Logged\\pkg.dat")),
                          "Outcome: written, exit status 0"], first[-4:])
        second = texts[len(first):]
        self.assertEqual("Program: " + NINE[1] + "\\cfgpack.exe", second[0])
        self.assertTrue(second[-2].startswith("Error: " + REFUSED + NINE[1] + "\\TPX.dat"), second[-2])
        self.assertEqual("Outcome: bad arguments, nothing written, exit status 2", second[-1])

    def test_an_import_left_half_way_or_running_keeps_the_export_out(self):
        out_folder = "C:\\Out\\Importing"
        journals = "C:\\ProgramData\\cfgunpack\\"
        before = self.state("s220")

        def refused(*texts):
            result = self.export(NINE, "/out:" + out_folder + "\\pkg.dat", "/dat")
            self.assertEqual(1, result.status, result)
            for text in texts:
                self.assertIn(text, result.stderr)
            self.assertFalse(self.machine.host_path(out_folder).exists())
            self.assertEqual(before, self.state("s220"))

        # An import of the model that was ended half-way left its journal, which the next import
        # puts back: the machine holds half of two settings until then.
        home = self.machine.make_folder(journals + "s220")
        self.addCleanup(shutil.rmtree, self.machine.host_path(journals), True)
        refused("was ended before it completed", journals + "s220\\")
        # Where the platform will not say whether it is there, it may well be.
        home.rmdir()
        home.parent.chmod(0)
        self.addCleanup(home.parent.chmod, 0o755)
        refused("was ended before it completed")
        home.parent.chmod(0o755)

        # An import running, of another model too: one import at a time on the machine.
        marker = "C:\\users\\Public\\import-running"
        holder = self.machine.start(harness.build_path("tests", "importtool", "holdlock.exe"), "t50", marker)
        self.addCleanup(holder.kill)
        deadline = time.monotonic() + 60
        while not self.machine.host_path(marker).exists():
            self.assertTrue(holder.running(), "the lock could not be held")
            self.assertLess(time.monotonic(), deadline, "the lock was not held in time")
            time.sleep(0.1)
        refused("An import of button settings is running on this PC.")
        self.machine.host_path(marker).unlink()
        self.assertEqual(0, holder.wait(60).status)

        # Another model's journal is no concern of this model's export, which goes ahead.
        self.machine.make_folder(journals + "t50")
        written = self.export(NINE, "/out:" + out_folder + "\\pkg.dat", "/dat")
        self.assertEqual(0, written.status, written)
        self.assertEqual("s220", self.package(out_folder + "\\pkg.dat")[2])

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
