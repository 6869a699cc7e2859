"""The import program under Wine: self-running packages (the built cfgunpack.dll followed by a
package) run on a machine that has an installation, answered as a person would."""

import struct
import unittest

import harness

MARKER = "e175b30b-1af5-439b-9090-c65d3b5a5c06"
PROGRAM_FOLDER = "C:\\Onepress\\"  # "TPX.ini" and "RUZOZI.exe" lie here, and so does the package
PACKAGE = PROGRAM_FOLDER + "OPSettings.exe"
CAPTION = "OPSettings"  # message boxes carry the executable's base name
QUESTION = "Import Settings"
PROFILES = "vsc_norvik\\vsc_s220\\profiles\\"
DAMAGED = "The settings package is damaged or incomplete and cannot be imported."
PROGRESS_BAR, PROGRESS_TEXT = 1001, 1003
FAILED = "Extract profiles fail or you can run as Administrator."
# What an import may change, and nothing else may change in a refused or failed one.
WATCHED = ["C:\\users", "C:\\ProgramData"]

# --- the package format, written out independently of the program's own writer ---------------------


def text(s):
    return s.encode("utf-16-le") + b"\0\0"


def entry(folder, name, data):
    return struct.pack("<III", len(text(folder)), len(text(name)), len(data)) + text(folder) + text(name) + data


def trailer(model, count, body_size, version):
    key = model.encode("utf-16-le").ljust(16, b"\0")
    return text(MARKER) + b"\0" * 6 + key + struct.pack("<IIi", count, body_size + 108, version)


def package(entries, model="s220", version=3):
    body = b"".join(entry(*e) for e in entries)
    return body + trailer(model, len(entries), len(body), version)


def script(*lines):
    return b"\xef\xbb\xbf" + "".join(line + "\r\n" for line in lines).encode("utf-8")


def newer_profile(name):
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n<TwainProfile>\r\n\t<Header>\r\n\t\t<Name>%s</Name>\r\n'
            "\t</Header>\r\n</TwainProfile>\r\n" % name).encode("utf-8")


CONFIG = script("[Button Settings]", "Shared = 0", "ID = {package}", "[Buttons]", "Number = 9")


def typical_entries():
    return [
        ("", "Config.dat", CONFIG),
        ("", "commands.info", script("[BCD]", "1 = Button01")),
        ("Button01\\", "command.info", script("[General]", "Version = 3")),
        (PROFILES, "mine01.profile", newer_profile("Receipts")),
        (PROFILES, "scan01.profile", newer_profile("Color Document")),
        (PROFILES + "ui\\", "profileorder.xml", b"<profileorder>\n</profileorder>"),
    ]


class ImportProgramTest(unittest.TestCase):
    def setUp(self):
        self.machine = harness.Machine("import_" + self._testMethodName[5:40])
        self.folders = self.install()
        self.dll = harness.build_path("importtool", "cfgunpack.dll").read_bytes()

    def tearDown(self):
        self.machine.shutdown()

    # --- helpers ---------------------------------------------------------------------------------------

    def install(self, *options):
        """A typical installation of the model, settings version 3, configuration program 1.6."""
        mkinstall = harness.build_path("tests", "support", "mkinstall.exe")
        result = self.machine.run(mkinstall, "s220", PROGRAM_FOLDER, "1.6.0.0", "0", *options)
        self.assertEqual(0, result.status, result)
        return dict(line.split("=", 1) for line in result.lines)

    def put_package(self, payload, path=PACKAGE):
        self.machine.write_file(path, self.dll + payload)

    def snapshot(self):
        return {root: self.machine.tree(root) for root in WATCHED}

    def auto_ok(self, *args):
        result = self.machine.auto(*args)
        self.assertEqual(0, result.status, result)
        return result

    def answer_box(self, expected_text, button="OK"):
        """Waits for the program's message box, checks its text and presses a button."""
        self.auto_ok("wait", CAPTION, "--class", "#32770")
        self.assertEqual([[expected_text]], self.auto_ok("text", CAPTION).records)
        self.auto_ok("click", CAPTION, button)

    def start(self, *args):
        program = self.machine.start(self.machine.host_path(PACKAGE), *args)
        self.addCleanup(program.kill)
        return program

    def installed(self, relative):
        return self.machine.read_file(self.folders["sharedsettings"] + "specified settings\\" + relative)

    # --- tests -----------------------------------------------------------------------------------------

    def test_silent_run_with_equal_versions_installs_without_a_window(self):
        self.put_package(package(typical_entries()))
        for switch in ("/s", "/S"):
            with self.subTest(switch=switch):
                # Any window would wait for an answer and the run would not end.
                result = self.machine.run(self.machine.host_path(PACKAGE), switch, timeout=60)
                self.assertEqual(0, result.status, result)
                self.assertEqual(script("[BCD]", "1 = Button01"), self.installed("commands.info"))
                config = self.machine.read_file(self.folders["config"]).decode("utf-8-sig")
                self.assertIn("Number = 9\r\n", config)
                self.assertNotIn("{package}", config)
                order = self.machine.read_file(self.folders["order"])
                self.assertIn(b"<id>mine01</id>\r\n</profileorder>", order)
                self.assertEqual(newer_profile("Receipts"),
                                 self.machine.read_file(self.folders["profiles"] + "mine01.profile"))

    def test_silent_run_with_an_older_package_is_refused(self):
        self.put_package(package(typical_entries(), version=2))
        before = self.snapshot()
        program = self.start("/s")
        self.answer_box("The settings to be imported are not compatible with the current version of "
                        "'Onepress'. \r\nContact Norvik to get the correct version of the Export Tool.")
        self.assertEqual(6, program.wait(60).status)
        self.assertEqual(before, self.snapshot())

    def test_answering_no_writes_nothing(self):
        self.put_package(package(typical_entries()))
        before = self.snapshot()
        program = self.start()
        self.auto_ok("wait", QUESTION)
        self.assertEqual([["Are you sure you want to import the 'Onepress' button settings?"]],
                         self.auto_ok("text", QUESTION).records)
        self.auto_ok("click", QUESTION, "No")
        self.assertEqual(3, program.wait(60).status)
        self.assertEqual(before, self.snapshot())

    def test_answering_yes_imports_and_reports_success(self):
        self.put_package(package(typical_entries(), version=4))
        program = self.start("s")  # not the silent switch
        self.auto_ok("wait", QUESTION)
        self.assertEqual([["The settings to be imported are from an older version of 'Onepress'. Some settings "
                           "may not be imported correctly.  \r\nAre you sure you want to continue?"]],
                         self.auto_ok("text", QUESTION).records)
        self.auto_ok("click", QUESTION, "Yes")
        self.auto_ok("wait", CAPTION, "--class", "#32770")
        # The progress dialog (no caption, hidden again by now) followed every entry.
        progress = ("", "--hidden", "--has", PROGRESS_BAR)
        self.assertEqual(["6"], self.auto_ok("state", progress[0], PROGRESS_BAR, *progress[1:]).lines)
        self.assertEqual([['Extracting "profileorder.xml"']],
                         self.auto_ok("text", progress[0], PROGRESS_TEXT, *progress[1:]).records)
        self.answer_box("Import successful.  ")
        self.assertEqual(0, program.wait(60).status)
        self.assertEqual(script("[General]", "Version = 3"), self.installed("Button01\\command.info"))

    def test_success_asks_for_a_restart_while_the_configuration_program_runs(self):
        standin = self.machine.start(self.machine.host_path(PROGRAM_FOLDER + "RUZOZI.exe"))
        self.addCleanup(standin.kill)
        self.put_package(package(typical_entries()))
        program = self.start()
        self.auto_ok("click", QUESTION, "Yes")
        self.answer_box("Import successful.  \r\nExit and restart 'Onepress' before continuing.")
        self.assertEqual(0, program.wait(60).status)

    def test_damaged_or_foreign_packages_are_refused_and_change_nothing(self):
        good = package(typical_entries())
        cases = {
            "no package at all": b"",
            "truncated": good[:40] + good[-108:],
            "an entry runs past the end": good[:-108 - 3] + good[-108:],
            "more entries than counted": package(typical_entries()[:2])[:-108] + good[-108:],
            "entry leaves the destination": package(typical_entries() + [("..\\..\\", "evil.txt", b"x")]),
            "unknown model": package(typical_entries(), model="zz9"),
            "first entry not the configuration": package(typical_entries()[1:]),
        }
        before = self.snapshot()
        for name, payload in cases.items():
            with self.subTest(case=name):
                self.put_package(payload)
                program = self.start("/s")
                self.answer_box(DAMAGED)
                self.assertEqual(2, program.wait(60).status)
                self.assertEqual(before, self.snapshot())

    def test_an_entry_that_cannot_be_written_leaves_the_machine_as_it_was(self):
        # The fifth entry replaces the machine's scan01.profile, which is read-only.
        scan01 = self.folders["profiles"] + "scan01.profile"
        self.assertEqual(0, self.machine.run("cmd", "/c", "attrib", "+r", scan01).status)
        self.put_package(package(typical_entries()))
        before = self.snapshot()
        program = self.start("/s")
        self.answer_box(FAILED)
        self.assertEqual(1, program.wait(60).status)
        self.assertEqual(before, self.snapshot())


class ExportThenImportTest(unittest.TestCase):
    """A package written by the export tool on one machine, imported silently on another."""

    def test_package_from_the_export_tool_installs_on_another_machine(self):
        mkinstall = harness.build_path("tests", "support", "mkinstall.exe")
        source, target = harness.Machine("import_export_source"), harness.Machine("import_export_target")
        self.addCleanup(source.shutdown)
        self.addCleanup(target.shutdown)
        self.assertEqual(0, source.run(mkinstall, "s220", PROGRAM_FOLDER, "1.6.0.0", "0").status)
        done = target.run(mkinstall, "s220", PROGRAM_FOLDER, "1.6.0.0", "0", "--no-profiles")
        self.assertEqual(0, done.status, done)
        folders = dict(line.split("=", 1) for line in done.lines)
        for name, parts in (("cfgpack.exe", ("exporttool", "cfgpack.exe")),
                            ("cfgunpack.dll", ("importtool", "cfgunpack.dll"))):
            source.write_file(PROGRAM_FOLDER + name, harness.build_path(*parts))
        exported = source.run(source.host_path(PROGRAM_FOLDER + "cfgpack.exe"), "/out:" + PACKAGE, "/current")
        self.assertEqual(0, exported.status, exported)
        target.write_file(PACKAGE, source.host_path(PACKAGE))

        imported = target.run(target.host_path(PACKAGE), "/s", timeout=60)
        self.assertEqual(0, imported.status, imported)
        profiles = folders["profiles"]
        for name in ("scan01.profile", "scan02.profile", "scan03.profile"):
            self.assertEqual(source.read_file(profiles + name), target.read_file(profiles + name))
        self.assertEqual(source.read_file(folders["order"]), target.read_file(folders["order"]))
        installed = target.read_file(folders["sharedsettings"] + "specified settings\\commands.info")
        self.assertIn(b"Button01", installed)


if __name__ == "__main__":
    harness.main()
