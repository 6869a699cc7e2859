"""Self-running packages run as a deployment system runs them, with nobody at the screen: quiet runs
that never show a window, the run's log from its first lines to its summary, the check of a package with
/verify, the statuses a console counts, and the switches."""

import hashlib
import os
import re
import struct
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
FAILED = "Extract profiles fail or you can run as Administrator."
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t")
SUMMARY = re.compile(r"^Summary: (.*), exit status (\d+)(?: \(/msicodes, status (\d+)\))?, \d+\.\d\d s; (.*)$")
NOT_SILENT = ("(not taken as silent: as in the first version of the program, /s and -s count only as the first "
              "argument; /q counts in any position)")


def one_line(message):
    return message.replace("\r\n", " ")


def digest_line(data):
    """How the program names the package that ends `data`: the SHA-256 of its payload, from its first entry to
    its trailer's end, as the trailer measures it."""
    size = struct.unpack("<I", data[-8:-4])[0]
    return "Package SHA-256: " + hashlib.sha256(data[len(data) - size:]).hexdigest()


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

    def exit_code(self, *args):
        """The package's exit code as a console's `start /wait` sees it."""
        return self.machine.exit_code(PACKAGE, *args)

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
            matches = wanted.match if isinstance(wanted, re.Pattern) else wanted.__eq__
            found = [i for i in range(position, len(lines)) if matches(lines[i])]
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
        # Who ran which package, where and when, before anything else.
        self.assertRegex(lines[0], r"^Program: cfgunpack \d+\.\d+\.\d+\.\d+, started as " + re.escape(PACKAGE) + "$")
        self.assertRegex(lines[1], r"^Computer: [^ ]+$")
        self.assertRegex(lines[2], r"^Account: .+ \((not )?elevated\)$")
        self.assertRegex(lines[3], r"^Started: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC[+-]\d\d:\d\d$")
        self.assertEqual(["Package: %s, %d bytes" % (PACKAGE, size), digest_line(self.machine.read_file(PACKAGE))],
                         lines[4:6])
        self.assertRegex(lines[6], r"^Command line: .*OPSettings\.exe\"? /q /log:" + re.escape(LOG) + "$")
        self.assertInOrder([
            "Run: quiet import (/q), no window",
            "Package check: sound",
            "Model: s220 (Onepress, s220)",
            "Entries: 6",
            "Settings version of the package: 3",
            "Installed settings version: 3",
            "Decision: import without asking (silent run)",
            "Message not shown (quiet run): " + FAILED,
            "Outcome: the import failed; everything it had changed was put back, exit status 1",
        ], lines)
        # The last line sums the run up: what it wrote before the failure, all of it put back.
        summary = SUMMARY.match(lines[-1])
        self.assertTrue(summary, lines[-1])
        self.assertEqual(("the import failed; everything it had changed was put back", "1", None),
                         summary.groups()[:3])
        counts = re.match(r"^entries handled 5, written (\d+), unchanged (\d+), removed (\d+), put back (\d+)$",
                          summary.group(4))
        self.assertTrue(counts, summary.group(4))
        self.assertGreater(int(counts.group(1)), 0)
        self.assertGreater(int(counts.group(4)), 0)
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
        # Appended: both runs are there, each from its start to its summary.
        self.assertEqual(2, len([line for line in lines if line.startswith("Program: cfgunpack ")]))
        success = ["Decision: import without asking (silent run)",
                   "Message not shown (silent run): Import successful.  ", "Outcome: imported, exit status 0"]
        # The second run finds the PC holding what the package makes: it writes nothing.
        self.assertInOrder(success + [re.compile(r"^Summary: imported, exit status 0, .*; entries handled 6, "
                                                 r"written [1-9]\d*, .* put back 0$")] +
                           success + [re.compile(r"^Summary: already current, exit status 0, .*; entries handled 6, "
                                                 r"written 0, unchanged \d+, removed 0, put back 0$")], lines)
        self.assertIn(b"Button01", self.machine.read_file(self.folders["sharedsettings"]
                                                          + "specified settings\\commands.info"))

    def test_two_quiet_runs_at_once_share_the_default_log(self):
        self.put_package(package(typical_entries()))
        programs = [self.start(PACKAGE, "/q") for _ in range(2)]
        self.assertEqual([0, 0], [program.wait(120).status for program in programs])
        lines = self.log(QUIET_LOG)
        self.assertEqual(2, len([line for line in lines if line.startswith("Program: cfgunpack ")]), lines)
        # The one that waited finds the PC holding what the package makes already.
        self.assertEqual(2, len([line for line in lines if line.startswith(
            ("Summary: imported, exit status 0", "Summary: already current, exit status 0"))]), lines)
        temp = self.machine.host_path(QUIET_LOG).parent
        self.assertEqual([], [p.name for p in temp.iterdir() if p.name.startswith("cfgunpack-")])

    def test_verify_says_what_an_import_would_do_and_changes_nothing(self):
        good = package(typical_entries())
        question = "Are you sure you want to import the 'Onepress' button settings?"
        described = ["Model: s220 (Onepress, s220)", "Entries: 6"]
        cases = [
            ("sound", good, [], 0, "an import would go ahead", ["Package check: sound"] + described + [
                "Settings version of the package: 3", "Installed settings version: 3",
                'What an import would do: import it, after the question "%s" unless started with /s or /q'
                % question]),
            ("older", package(typical_entries(), version=2), [], 6,
             "an import would refuse the package: the installed settings are newer than the package's",
             ["Package check: sound"] + described + [
                 "Settings version of the package: 2", "Installed settings version: 3",
                 'What an import would do: refuse it (exit status 6) with "%s"' % one_line(OLDER)]),
            ("damaged", good[:40] + good[-108:], [], 2, "an import would refuse the package: damaged or incomplete, "
             "or of a model this program does not know", [
                 "Installed settings version: not looked up (no model this program knows)",
                 'What an import would do: refuse it (exit status 2) with "%s"' % DAMAGED]),
            ("unknown model", package(typical_entries(), model="zz9"), [], 2, "an import would refuse the package: "
             "damaged or incomplete, or of a model this program does not know", [
                "Package check: sound", "Model: zz9 (not a model this program knows)", "Entries: 6",
                "Settings version of the package: 3",
                "Installed settings version: not looked up (no model this program knows)",
                'What an import would do: refuse it (exit status 2) with "%s"' % DAMAGED]),
            # What stops the plan stops the import: two entries that are one file here.
            ("two entries for one file", package(typical_entries() + [("button01\\", "COMMAND.INFO", b"x")]), [], 1,
             "an import would fail: the installed settings cannot be read, or its plan could not be worked out",
             ["Package check: sound", "Model: s220 (Onepress, s220)", "Entries: 7",
              re.compile(r'^What an import would do: fail \(exit status 1\) with "%s", as its plan could not be '
                         r'worked out here \(Two entries of the package name one place: .*COMMAND\.INFO\)$'
                         % re.escape(one_line(FAILED))),
              re.compile(r"^Verdict: would fail \(exit status 1\): its plan could not be worked out \(Two entries "
                         r"of the package name one place: .*\)$")]),
            ("a model not installed here, /ifinstalled", package(typical_entries(), model="t50"), ["/ifinstalled"], 8,
             "an import would not apply: this PC has no installed settings of the package's model", [
                 "Package check: sound", "Model: t50 (Onepress, t50)",
                 "Installed settings version: none (no settings of the model are installed)",
                 "What an import would do: nothing (exit status 8), as this PC has no installed settings of the "
                 "model and /ifinstalled leaves it alone"]),
        ]
        for name, payload, switches, status, outcome, expected in cases:
            with self.subTest(case=name):
                size = self.put_package(payload)
                before = self.snapshot()
                result = self.run_package("/verify", "/log:" + LOG, *switches)
                self.assertEqual(status, result.status, result)
                self.assertEqual(before, self.snapshot())
                printed = result.lines
                self.assertEqual("Package: %s, %d bytes" % (PACKAGE, size), printed[0])
                # Named by what its trailer measures, damaged or not.
                self.assertEqual(digest_line(self.machine.read_file(PACKAGE)), printed[1])
                if name == "damaged":
                    self.assertRegex(printed[2], r"^Package check: damaged or incomplete \(.+\)$")
                self.assertInOrder(expected, printed)
                # The log says the same after its first lines, and what an import would have ended with.
                lines = self.log(LOG)
                run = lines[max(i for i, line in enumerate(lines) if line.startswith("Program: ")):]
                self.assertEqual(printed[:2], run[4:6])
                self.assertInOrder(["Run: check of the package (/verify), nothing is changed"] + printed[2:], run)
                # It never says "imported": it says what an import would do, and ends with that import's status.
                self.assertEqual("Outcome: %s, exit status %d" % (outcome, status), run[-2])
                summary = SUMMARY.match(run[-1])
                self.assertTrue(summary, run[-1])
                self.assertEqual(outcome, summary.group(1))
                self.assertEqual("nothing was changed", summary.group(4))

    def test_switches_on_the_real_program(self):
        self.put_package(package(typical_entries()))
        before = self.snapshot()

        # A malformed log is refused before anything is looked at: quietly, on the console and in the
        # machine's log.
        result = self.run_package("/q", "/log:")
        self.assertEqual(7, result.status, result)
        reason = "The switch /log needs a file name, as in /log:C:\\Logs\\import.log."
        self.assertIn(reason, result.stderr)
        lines = self.log(QUIET_LOG)
        self.assertInOrder(["Error: " + reason, "Message not shown (quiet run): " + reason,
                            "Outcome: refused: bad switches, nothing was looked at, exit status 7"], lines)
        self.assertFalse([line for line in lines if line.startswith("Package")], lines)
        # Not quiet: the reason is shown as well.
        program = self.start(PACKAGE, "/log")
        self.assertEqual(0, self.machine.auto("wait", CAPTION, "--class", "#32770").status)
        self.assertEqual([[reason]], self.machine.auto("text", CAPTION).records)
        self.assertEqual(0, self.machine.auto("click", CAPTION, "OK").status)
        self.assertEqual(7, program.wait(60).status)
        self.assertEqual(before, self.snapshot())

        usage = self.run_package("/?")
        self.assertEqual(0, usage.status, usage)
        self.assertIn("Usage: OPSettings.exe [/s | /q] [/log:<file>] [/verify] [/ifinstalled] [/wait:<seconds>] "
                      "[/msicodes] [/?]", usage.stdout)
        self.assertIn("  8 (1642)  not applicable: no installed settings of the model (/ifinstalled)", usage.stdout)
        self.assertEqual(before, self.snapshot())

        # "/s" and "-s" not in first place and unknown arguments are ignored, and the log names them, the
        # silent switches with the reason; "-q" counts anywhere.
        result = self.run_package("/log:" + LOG, "-s", "/s", "/nonsense", "-q")
        self.assertEqual(0, result.status, result)
        self.assertInOrder(["Ignored argument: -s " + NOT_SILENT, "Ignored argument: /s " + NOT_SILENT,
                            "Ignored argument: /nonsense", "Run: quiet import (/q), no window",
                            "Outcome: imported, exit status 0"], self.log(LOG))

        # A log that cannot be written (a folder stands at its path) changes nothing of the import; a
        # quiet run then writes its log in the machine's temporary folder.
        result = self.run_package("/q", "/log:" + PROGRAM_FOLDER)
        self.assertEqual(0, result.status, result)
        self.assertInOrder([re.compile(r"^The log %s cannot be written: .+\. This run writes its log here\.$"
                                       % re.escape(PROGRAM_FOLDER)),
                            "Outcome: imported, exit status 0"], self.log(QUIET_LOG))

    def test_each_outcome_ends_with_its_status_and_with_msicodes_with_its_code(self):
        good = package(typical_entries())
        cases = [
            ("imported", good, ["/q"], 0),
            ("imported, /msicodes", good, ["/quiet", "/msicodes"], 0),
            ("damaged", good[:40] + good[-108:], ["/q"], 2),
            ("damaged, /msicodes", good[:40] + good[-108:], ["/qn", "/msicodes"], 1620),
            ("installed settings newer", package(typical_entries(), version=2), ["/q"], 6),
            ("installed settings newer, /msicodes", package(typical_entries(), version=2), ["-q", "/MSICODES"], 1638),
            ("bad switches", good, ["/q", "/wait:soon"], 7),
            ("bad switches, /msicodes", good, ["/msicodes", "/q", "/wait:86401"], 1639),
            ("no settings of the model here", package(typical_entries(), model="t50"), ["/q", "/ifinstalled"], 8),
            ("no settings of the model here, /msicodes", package(typical_entries(), model="t50"),
             ["/q", "/ifinstalled", "/msicodes"], 1642),
            ("a check ends as the import would", package(typical_entries(), version=2), ["/verify", "/msicodes"],
             1638),
        ]
        for name, payload, switches, status in cases:
            with self.subTest(case=name):
                self.put_package(payload)
                before = self.snapshot() if status != 0 else None
                self.assertEqual(status, self.exit_code(*switches, "/log:" + LOG))
                if before is not None:
                    self.assertEqual(before, self.snapshot())
                summary = SUMMARY.match(self.log(LOG)[-1])
                self.assertTrue(summary, self.log(LOG)[-1])
                self.assertEqual(str(status), summary.group(2))

    def test_wait_says_how_long_another_import_is_waited_for(self):
        self.put_package(package(typical_entries()))
        holder = self.start(harness.build_path("tests", "importtool", "holdlock.exe"), "s220", MARKER)
        self.wait_for(lambda: self.machine.host_path(MARKER).exists(), "the lock to be held")
        before = self.snapshot()
        # Without /wait the import would wait five minutes for the other one.
        for wait in ("0", "1"):
            self.assertEqual(1618, self.exit_code("/q", "/wait:" + wait, "/msicodes", "/log:" + LOG))
            self.assertInOrder([
                "Waiting for another import of these settings to end, up to %s seconds" % wait,
                "Error: the other import did not end within %s seconds" % wait,
                "Message not shown (quiet run): Another import of these settings is still running. Try again when "
                "it has finished.",
                "Outcome: another import of these settings did not end in time, exit status 1618 (/msicodes, "
                "status 5)"], self.log(LOG))
        self.assertEqual(before, self.snapshot())
        self.machine.host_path(MARKER).unlink()
        self.assertEqual(0, holder.wait(60).status)
        self.assertEqual(0, self.run_package("/q", "/wait:0").status)

    def test_the_default_log_is_never_written_through_a_link_or_into_a_file_with_other_names(self):
        self.put_package(package(typical_entries()))
        victim = "C:\\users\\Public\\victim.txt"
        nowhere = "C:\\users\\Public\\made-by-a-link.txt"
        quiet_log = self.machine.host_path(QUIET_LOG)
        temp = quiet_log.parent
        cases = [
            ("a link to another file", lambda: self.machine.make_link(QUIET_LOG, victim), "is reached through a link"),
            ("a link that leads nowhere", lambda: self.machine.make_link(QUIET_LOG, nowhere),
             "is there but cannot be opened as a file (a link that leads nowhere?)"),
            ("a second name of another file", lambda: os.link(self.machine.host_path(victim), quiet_log),
             "has 2 names (hard links)"),
        ]
        for name, place, reason in cases:
            with self.subTest(case=name):
                self.machine.write_file(victim, b"an administrator's secrets")
                place()
                result = self.run_package("/q")
                self.assertEqual(0, result.status, result)
                self.assertEqual(b"an administrator's secrets", self.machine.read_file(victim))
                self.assertFalse(self.machine.host_path(nowhere).exists())
                self.assertTrue(quiet_log.is_symlink() or os.stat(quiet_log).st_nlink == 2)
                # The log is a new file of its own beside it, which says what it found.
                beside = [p for p in temp.iterdir() if re.match(r"^cfgunpack-\d{8}-\d{6}-\d+\.log$", p.name)]
                self.assertEqual(1, len(beside), list(temp.iterdir()))
                self.assertEqual(1, os.stat(beside[0]).st_nlink)
                lines = self.log(self.machine.windows_path(beside[0]))
                notes = [line for line in lines if line.startswith("The log ")]
                self.assertEqual(1, len(notes), lines)
                self.assertEqual(("The log %s %s: this run writes its log here instead." % (QUIET_LOG, reason)).lower(),
                                 notes[0].lower())
                self.assertEqual("Outcome: imported, exit status 0", lines[-2])
                beside[0].unlink()
                quiet_log.unlink()
                self.machine.host_path(victim).unlink()


if __name__ == "__main__":
    harness.main()
