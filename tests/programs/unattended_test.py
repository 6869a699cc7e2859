"""Self-running packages run as a deployment system runs them, with nobody at the screen: quiet runs
that never show a window, the run's log, the check of a package with /verify, and the switches."""

import re
import time
import unittest

import harness
from hardening_test import import_tool, mkinstall
from import_program_test import (CAPTION, DAMAGED, FAILED, PACKAGE, PROGRAM_FOLDER, WATCHED, package,
                                 typical_entries)

LOG = "C:\\Logs\\deploy\\ops.log"  # its folder does not exist before the run
QUIET_LOG = "C:\\windows\\temp\\cfgunpack.log"  # where a quiet run without /log writes, as the README says
MARKER = "C:\\users\\Public\\lock-held"
OLDER = ("The settings to be imported are not compatible with the current version of 'Onepress'. \r\n"
         "Contact Norvik to get the correct version of the Export Tool.")
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t")


def one_line(message):
    return message.replace("\r\n", " ")


class UnattendedTest(unittest.TestCase):
    def setUp(self):
        self.machine = harness.Machine("unattended_" + self._testMethodName[5:40])
        self.addCleanup(self.machine.shutdown)
        self.folders = mkinstall(self.machine)

    # --- helpers ---------------------------------------------------------------------------------------

    def put_package(self, payload):
        data = import_tool() + payload
        self.machine.write_file(PACKAGE, data)
        return len(data)

    def run_package(self, *args):
        return self.machine.run(self.machine.host_path(PACKAGE), *args, timeout=120)

    def start(self, program, *args):
        started = self.machine.start(self.machine.host_path(program) if ":" in str(program) else program, *args)
        self.addCleanup(started.kill)
        return started

    def snapshot(self):
        return {root: self.machine.tree(root) for root in WATCHED + [PROGRAM_FOLDER]}

    def log(self, path):
        """The log's lines without their time stamps; every line must carry one."""
        host = self.machine.host_path(path)
        if not host.exists():
            return []
        lines = host.read_bytes().decode("utf-8").split("\r\n")
        self.assertEqual("", lines.pop(), "the log does not end with a line end")
        for line in lines:
            self.assertRegex(line, STAMP)
        return [STAMP.sub("", line) for line in lines]

    def assertInOrder(self, expected, lines):
        """Every expected line is in `lines`, in this order; other lines may stand between them."""
        position = 0
        for wanted in expected:
            found = [i for i in range(position, len(lines)) if lines[i] == wanted]
            self.assertTrue(found, "%r missing after line %d of\n%s" % (wanted, position, "\n".join(lines)))
            position = found[0] + 1

    def windows(self):
        """Handles of every top-level window of the machine, hidden ones included."""
        listed = self.machine.auto("list")
        self.assertEqual(0, listed.status, listed)
        return {record[0] for record in listed.records}

    def wait_for(self, condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail("waited in vain for " + what)
            time.sleep(0.2)

    # --- tests -----------------------------------------------------------------------------------------

    def test_a_quiet_run_whose_import_fails_shows_no_window_and_logs_why(self):
        # The fifth entry replaces the machine's scan01.profile, which is read-only.
        scan01 = self.folders["profiles"] + "scan01.profile"
        self.assertEqual(0, self.machine.run("cmd", "/c", "attrib", "+r", scan01).status)
        size = self.put_package(package(typical_entries()))
        before = self.snapshot()
        # Another import of the model holds the lock: this one waits, which gives the time to look
        # for its windows while it runs.
        holder = self.start(harness.build_path("tests", "importtool", "holdlock.exe"), "s220", MARKER)
        self.wait_for(lambda: self.machine.host_path(MARKER).exists(), "the lock to be held")
        windows_before = self.windows()

        program = self.start(PACKAGE, "/q", "/log:" + LOG)
        self.wait_for(lambda: any(line.startswith("Waiting for another import") for line in self.log(LOG)),
                      "the quiet run to wait for the lock")
        self.assertEqual(set(), self.windows() - windows_before)
        self.machine.host_path(MARKER).unlink()
        self.assertEqual(0, holder.wait(60).status)
        while program.running():
            self.assertEqual(set(), self.windows() - windows_before)
        # A message box would have waited for ever.
        self.assertEqual(1, program.wait(60).status)
        self.assertEqual(before, self.snapshot())

        lines = self.log(LOG)
        self.assertRegex(lines[0], r"^Program: cfgunpack \d+\.\d+\.\d+\.\d+, started as " + re.escape(PACKAGE) + "$")
        self.assertRegex(lines[1], r"^Command line: .*OPSettings\.exe\"? /q /log:" + re.escape(LOG) + "$")
        self.assertInOrder([
            "Run: quiet import (/q), no window",
            "Package: %s, %d bytes" % (PACKAGE, size),
            "Package check: sound",
            "Model: s220 (Onepress, s220)",
            "Entries: 6",
            "Settings version of the package: 3",
            "Installed settings version: 3",
            "Decision: import without asking (silent run)",
            "Message not shown (quiet run): " + FAILED,
            "Outcome: the import failed; everything it had changed was put back, exit status 1",
        ], lines)
        self.assertEqual("Outcome: the import failed; everything it had changed was put back, exit status 1",
                         lines[-1])
        # Between the start and the failure, the engine's own lines: the change that failed (the
        # read-only profile) and every change put back.
        changes = lines[lines.index("Import started") + 1:lines.index("Error: the import did not complete")]
        self.assertTrue([line for line in changes if line.startswith("Could not write " + scan01 + ": ")], changes)
        made = [m.group(3) for m in (re.match(r"^(Created|Replaced)( folder)? (.*)$", line) for line in changes) if m]
        put_back = [line[len("Put back "):] for line in changes if line.startswith("Put back ")]
        self.assertTrue(made)
        # Every change is put back; changes noted together come back in the order they were noted.
        self.assertEqual(sorted(made), sorted(put_back))

    def test_two_imports_started_together_take_turns_and_both_succeed(self):
        self.put_package(package(typical_entries()))
        logs = ["C:\\Logs\\first.log", "C:\\Logs\\second.log"]
        programs = [self.start(PACKAGE, "/q", "/log:" + log) for log in logs]
        self.assertEqual([0, 0], [program.wait(120).status for program in programs])
        # Whichever came first, the other changed nothing until it had ended.
        spans = []
        for log in logs:
            host = self.machine.host_path(log).read_bytes().decode("utf-8").split("\r\n")
            stamps = {line[24:]: line[:23] for line in host if line}
            started = [line[:23] for line in host if line[24:] == "Import started"]
            ended = [line[:23] for line in host if line[24:].startswith("Outcome: imported")]
            self.assertEqual(1, len(started), stamps)
            self.assertEqual(1, len(ended), stamps)
            spans.append((started[0], ended[0]))
        spans.sort()
        self.assertLessEqual(spans[0][1], spans[1][0], spans)
        config = self.machine.read_file(self.folders["config"]).decode("utf-8-sig")
        self.assertIn("Number = 9\r\n", config)

    def test_a_quiet_success_without_a_log_switch_logs_in_the_machines_temporary_folder(self):
        self.put_package(package(typical_entries()))
        self.assertEqual([], self.log(QUIET_LOG))
        for run in (1, 2):
            result = self.run_package("/q")
            self.assertEqual(0, result.status, result)
        lines = self.log(QUIET_LOG)
        # Appended: both runs are there, each from its start to its outcome.
        self.assertEqual(2, len([line for line in lines if line.startswith("Program: cfgunpack ")]))
        success = ["Decision: import without asking (silent run)",
                   "Message not shown (silent run): Import successful.  ", "Outcome: imported, exit status 0"]
        self.assertInOrder(success + success, lines)
        self.assertIn(b"Button01", self.machine.read_file(self.folders["sharedsettings"]
                                                          + "specified settings\\commands.info"))

    def test_verify_says_what_an_import_would_do_and_changes_nothing(self):
        good = package(typical_entries())
        question = "Are you sure you want to import the 'Onepress' button settings?"
        described = ["Model: s220 (Onepress, s220)", "Entries: 6"]
        cases = [
            ("sound", good, 0, ["Package check: sound"] + described + [
                "Settings version of the package: 3", "Installed settings version: 3",
                'What an import would do: import it, after the question "%s" unless started with /s or /q'
                % question]),
            ("older", package(typical_entries(), version=2), 2, ["Package check: sound"] + described + [
                "Settings version of the package: 2", "Installed settings version: 3",
                'What an import would do: refuse it (exit status 2) with "%s"' % one_line(OLDER)]),
            ("damaged", good[:40] + good[-108:], 2, [
                "Installed settings version: not looked up (no model this program knows)",
                'What an import would do: refuse it (exit status 2) with "%s"' % DAMAGED]),
            ("unknown model", package(typical_entries(), model="zz9"), 2, [
                "Package check: sound", "Model: zz9 (not a model this program knows)", "Entries: 6",
                "Settings version of the package: 3",
                "Installed settings version: not looked up (no model this program knows)",
                'What an import would do: refuse it (exit status 2) with "%s"' % DAMAGED]),
        ]
        for name, payload, status, expected in cases:
            with self.subTest(case=name):
                size = self.put_package(payload)
                before = self.snapshot()
                result = self.run_package("/verify", "/log:" + LOG)
                self.assertEqual(status, result.status, result)
                self.assertEqual(before, self.snapshot())
                printed = result.lines
                self.assertEqual("Package: %s, %d bytes" % (PACKAGE, size), printed[0])
                self.assertInOrder(expected, printed)
                if name == "damaged":
                    self.assertRegex(printed[1], r"^Package check: damaged or incomplete \(.+\)$")
                # The log says the same, and the run's outcome.
                lines = self.log(LOG)
                start = max(i for i, line in enumerate(lines) if line.startswith("Program: "))
                self.assertInOrder(["Run: check of the package (/verify), nothing is changed"] + printed
                                   + ["Outcome: %s, exit status %d" % ("imported" if status == 0 else "refused", status)],
                                   lines[start:])

    def test_switches_on_the_real_program(self):
        self.put_package(package(typical_entries()))
        before = self.snapshot()

        # A malformed log is refused before anything is looked at: quietly, on the console and in the
        # machine's log.
        result = self.run_package("/q", "/log:")
        self.assertEqual(2, result.status, result)
        reason = "The switch /log needs a file name, as in /log:C:\\Logs\\import.log."
        self.assertIn(reason, result.stderr)
        self.assertInOrder(["Error: " + reason, "Message not shown (quiet run): " + reason,
                            "Outcome: refused, exit status 2"], self.log(QUIET_LOG))
        # Not quiet: the reason is shown as well.
        program = self.start(PACKAGE, "/log")
        self.assertEqual(0, self.machine.auto("wait", CAPTION, "--class", "#32770").status)
        self.assertEqual([[reason]], self.machine.auto("text", CAPTION).records)
        self.assertEqual(0, self.machine.auto("click", CAPTION, "OK").status)
        self.assertEqual(2, program.wait(60).status)
        self.assertEqual(before, self.snapshot())

        usage = self.run_package("/?")
        self.assertEqual(0, usage.status, usage)
        self.assertIn("Usage: OPSettings.exe [/s | /q] [/log:<file>] [/verify] [/?]", usage.stdout)
        self.assertEqual(before, self.snapshot())

        # "/s" not in first place and unknown arguments are ignored, and the log names them.
        result = self.run_package("/Q", "/s", "/nonsense", "/log:" + LOG)
        self.assertEqual(0, result.status, result)
        self.assertInOrder(["Ignored argument: /s", "Ignored argument: /nonsense", "Run: quiet import (/q), no window",
                            "Outcome: imported, exit status 0"], self.log(LOG))

        # A log that cannot be written (a folder stands at its path) changes nothing of the import; a
        # quiet run then writes its log in the machine's temporary folder.
        result = self.run_package("/q", "/log:" + PROGRAM_FOLDER)
        self.assertEqual(0, result.status, result)
        self.assertInOrder(["The log %s cannot be written: this run writes its log here." % PROGRAM_FOLDER,
                            "Outcome: imported, exit status 0"], self.log(QUIET_LOG))


if __name__ == "__main__":
    harness.main()
