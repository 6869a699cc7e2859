"""Power cuts in the middle of an import: one silent import is recorded under strace, every disk state a
power cut may leave of it is built (the model is in powercut_model.md), and each is given to the next
import on a machine of its own, which must put it back, or find it complete, byte for byte.

The interrupted import P brings settings version 3 (the fixture's own); the recovering run R is an older
package of the model (version 2) run with /q: it puts back an interrupted import before it compares
versions and is then refused, so the machine must end exactly as before P, or, where P had committed, as
after P. A sample of the states is given to P itself again, which must end as after P.

Not modelled (powercut_model.md says more): metadata reordered or lost with a folder never flushed,
different fates for different files' unflushed data at one cut, tears elsewhere than half-way, NTFS
rather than the Linux file system below Wine, what lives only in the Wine server's memory (the
import's mutex, handles, the registry), times, owners and mode bits other than read-only."""

import collections
import hashlib
import os
import pathlib
import queue
import re
import subprocess
import tempfile
import threading
import time
import unittest

import crashstates
import harness
from crashstates import Op
from import_program_test import PROGRAM_FOLDER, PROFILES, newer_profile, package, script

INTERRUPTED = PROGRAM_FOLDER + "OPSettings.exe"  # P
OLDER = PROGRAM_FOLDER + "Older.exe"  # R
# What the import may touch below drive C:: its journal and the profiles, the shared settings (and the
# users' own, where a damaged configuration leads the next import), and the machine's temporary folder,
# where the quiet log goes. The log is no part of what must come back.
ROOTS = ("ProgramData", "users", "windows/temp")
CHECKED = ("ProgramData", "users")
REFUSED = (2, 6)  # an older package: refused, with the status of today's and of the newer programs
STRING_LIMIT = str(8 << 20)  # strace's limit for a string: every written byte must be in the trace
RERUNS = 8  # states given to P itself again, spread over the recording
SETTINGS = "users/Public/Documents/Onepress/s220/SETTINGS/"


def strace(trace):
    return ["strace", "--seccomp-bpf", "-f", "-ttt", "-y", "-xx", "-s", STRING_LIMIT, "-e",
            "trace=" + crashstates.TRACED_CALLS, "-o", str(trace)]


def interrupted_entries(unchanged_command):
    """A small package that makes every kind of change: the merged configuration (without an identifier,
    so that it merges to the same bytes every time), a settings file that changes, one that stays as it
    is, a new button folder, a profile replaced in place, a new one, one that takes the place of the
    same-named "Photo", the order file. The package lacks preferences.dat and the folder Button02."""
    return [
        ("", "Config.dat", script("[Buttons]", "Number = 12")),
        ("", "commands.info", script("[BCD]", "1 = Button01", "3 = Button03")),
        ("Button01\\", "command.info", unchanged_command),
        ("Button01\\", "naming.dat", script("[Naming]", "Prefix = Imported", "Counter = 1")),
        ("Button03\\", "command.info", script("[General]", "Version = 3", "Name = Button 3")),
        (PROFILES, "scan01.profile", newer_profile("Color Document")),
        (PROFILES, "mine01.profile", newer_profile("Receipts")),
        (PROFILES, "mine03.profile", newer_profile("Photo")),
        (PROFILES + "ui\\", "profileorder.xml", b"<profileorder>\n</profileorder>"),
    ]


def owner():
    if os.geteuid() != 0:
        return None
    import pwd

    entry = pwd.getpwnam(harness.TEST_USER)
    return entry.pw_uid, entry.pw_gid


# --- what a state's check found ----------------------------------------------------------------------------

_ZERO_DIGESTS = {}


def _zeros(size):
    if size not in _ZERO_DIGESTS:
        _ZERO_DIGESTS[size] = hashlib.sha256(b"\0" * size).hexdigest()
    return _ZERO_DIGESTS[size]


def differences(got, want):
    """How one listing differs from another, a line per path."""
    out = []
    for path in sorted(set(got) | set(want)):
        g, w = got.get(path), want.get(path)
        if g == w:
            continue
        if g is None:
            out.append("missing " + path)
        elif w is None:
            out.append("left over " + path)
        elif g[0] == w[0] == "file":
            if g[1:3] == w[1:3]:
                out.append("%s: attributes %s instead of %s" % (path, g[3:], w[3:]))
            elif g[1] == 0:
                out.append("%s: empty" % path)
            elif g[2] == _zeros(g[1]):
                out.append("%s: %d zero bytes" % (path, g[1]))
            else:
                out.append("%s: other bytes (%d, not %d)" % (path, g[1], w[1]))
        else:
            out.append("%s: a %s instead of a %s" % (path, g[0], w[0]))
    return out


def generalised(line):
    """A difference without the names that change from run to run (numbered copies, temporary files)."""
    line = re.sub(r"/\d+\b", "/<n>", line)
    line = re.sub(r"/[\w~-]*[0-9a-fA-F]{4,}\.tmp\b", "/<tmp>", line)
    return re.sub(r"\d+ zero bytes|other bytes \(\d+, not \d+\)", lambda m: re.sub(r"\d+", "n", m.group()), line)


class Check:
    """One distinct crash state, the cuts that leave it, and what its check found."""

    def __init__(self, state, k, variant):
        self.state = state
        self.cuts = [(k, variant)]
        self.problems = []
        self.status = None

    def describe(self, ops):
        k, variant = self.cuts[0]
        where = "before the first operation" if k == 0 else "after %r" % ops[k - 1]
        more = " (and %d more cuts)" % (len(self.cuts) - 1) if len(self.cuts) > 1 else ""
        return "k=%d, %s, unflushed data %s%s" % (k, where, variant, more)


class Recording:
    """One import recorded, and its crash states."""

    def __init__(self, before, after, ops, elsewhere):
        self.before, self.after, self.ops, self.elsewhere = before, after, ops, elsewhere
        self.checked_before = crashstates.listing(before, CHECKED)
        self.checked_after = crashstates.listing(after, CHECKED)
        # The bytes that P replaces or removes: while P is not complete, each must be somewhere on the disk.
        self.originals = {(path, entry[2]) for path, entry in self.checked_before.items()
                          if entry[0] == "file" and self.checked_after.get(path) != entry}
        self.built = 0
        self.distinct = {}
        for k, variant, state in crashstates.crash_states(before, ops):
            self.built += 1
            key = tuple(sorted(crashstates.listing(state, CHECKED).items()))
            if key in self.distinct:
                self.distinct[key].cuts.append((k, variant))
            else:
                self.distinct[key] = Check(state, k, variant)

    def judge(self, check, status, got, expect_status, accept_before):
        """The problems of a checked state: its run's status, and the machine it left. Where the machine is
        nearer to how it was before, the bytes P replaced must still be somewhere: put back, or kept."""
        problems = []
        if status == 4:
            problems.append("status 4: not everything could be put back")
        elif status not in expect_status:
            problems.append("status %s" % status)
        if got == self.checked_after or (accept_before and got == self.checked_before):
            return problems
        against = self.checked_before if accept_before and len(differences(got, self.checked_before)) <= len(
            differences(got, self.checked_after)) else self.checked_after
        problems.append(("as before the import, but: " if against is self.checked_before else
                         "as after the import, but: ") + "; ".join(differences(got, against)))
        if against is self.checked_before:
            present = {entry[2] for entry in got.values() if entry[0] == "file"}
            held = {hashlib.sha256(e[1]).hexdigest() for e in check.state.values() if e[0] == "file"}
            gone = sorted((path, digest in held) for path, digest in self.originals if digest not in present)
            if any(was for _, was in gone):
                problems.append("the previous bytes were on the disk after the power cut, and are gone now: " +
                                ", ".join(path for path, was in gone if was))
            if any(not was for _, was in gone):
                problems.append("the previous bytes were not on the disk after the power cut: " +
                                ", ".join(path for path, was in gone if not was))
        return problems


def run_checks(workers, checks, program, expect_status, accept_before, recording):
    """Gives each state to a run of `program` (/q) on one of the workers, two at a time."""
    todo = queue.Queue()
    for check in checks:
        todo.put(check)
    errors = []

    def work(machine):
        while True:
            try:
                check = todo.get_nowait()
            except queue.Empty:
                return
            try:
                crashstates.write_state(machine.drive_c, ROOTS, check.state, owner())
                written = crashstates.listing(crashstates.read_state(machine.drive_c, ROOTS), ROOTS)
                if written != crashstates.listing(check.state, ROOTS):
                    raise RuntimeError("the state was not written as built: " + "; ".join(
                        differences(written, crashstates.listing(check.state, ROOTS))))
                try:
                    check.status = machine.run(machine.host_path(program), "/q", timeout=120).status
                except subprocess.TimeoutExpired:
                    check.status = "none: it did not end within 120 s"
                got = crashstates.listing(crashstates.read_state(machine.drive_c, CHECKED), CHECKED)
                check.problems = recording.judge(check, check.status, got, expect_status, accept_before)
            except Exception as e:  # noqa: BLE001 - reported with the state, the other checks go on
                errors.append("%s: %r" % (check.describe(recording.ops), e))

    threads = [threading.Thread(target=work, args=(m,)) for m in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return errors


class PowerCutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.record_machine = harness.Machine("powercut_record")
        cls.check_machine = harness.Machine("powercut_check")
        try:
            for machine in (cls.record_machine, cls.check_machine):
                made = machine.run(harness.build_path("tests", "support", "mkinstall.exe"), "s220", PROGRAM_FOLDER,
                                   "1.6.0.0", "1")
                if made.status != 0:
                    raise RuntimeError("mkinstall failed: %r" % made)
            unchanged = (cls.record_machine.drive_c / SETTINGS / "Button01" / "command.info").read_bytes()
            dll = harness.build_path("importtool", "cfgunpack.dll").read_bytes()
            entries = interrupted_entries(unchanged)
            for machine in (cls.record_machine, cls.check_machine):
                machine.write_file(INTERRUPTED, dll + package(entries, version=3))
                machine.write_file(OLDER, dll + package(entries, version=2))
            cls.recording = cls.record(cls.record_machine)
            for machine in (cls.record_machine, cls.check_machine):
                machine.keep_server()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for name in ("record_machine", "check_machine"):
            if hasattr(cls, name):
                getattr(cls, name).shutdown()

    @classmethod
    def record(cls, machine):
        """Runs P once with its Wine server and itself each under strace; the operations below drive C:."""
        machine.shutdown()
        machine._wine_cmd("wineserver", "-w", check=False)
        folder = pathlib.Path(tempfile.mkdtemp(prefix="traces-", dir=harness.Context.wine_root))
        server_trace, program_trace = folder / "server.trace", folder / "program.trace"
        server = machine.start_under(strace(server_trace), "wineserver", "-f", "-p60", wine_tool=True)
        try:
            waited = 0
            while not (server_trace.exists() and b"listen(" in server_trace.read_bytes()):
                if waited > 300 or not server.running():
                    raise RuntimeError("the traced Wine server did not start: %r" % server.wait(10))
                time.sleep(0.1)
                waited += 1
            # The first program of a session starts Wine's system processes; they are not the import's.
            machine.run("cmd", "/c", "exit")
            before = crashstates.read_state(machine.drive_c, ROOTS)
            started = time.time()
            result = machine.start_under(strace(program_trace), machine.host_path(INTERRUPTED), "/q").wait(300)
            if result.status != 0:
                raise RuntimeError("the recorded import failed: %r" % result)
        finally:
            machine.shutdown()
            server.wait(60)
        after = crashstates.read_state(machine.drive_c, ROOTS)
        ops = crashstates.merge(
            [op for op in crashstates.parse_trace(server_trace.read_text(), "server", machine.prefix)
             if op.time >= started],
            crashstates.parse_trace(program_trace.read_text(), "program", machine.prefix))
        elsewhere = sorted({op.path for op in ops if not crashstates.within(op.path, ROOTS)})
        ops = crashstates.merge([op for op in ops if crashstates.within(op.path, ROOTS)])
        for trace in (server_trace, program_trace):
            trace.unlink()
        folder.rmdir()
        return Recording(before, after, ops, elsewhere)

    def summary(self, title, checks, errors):
        rec = self.recording
        by_actor = collections.Counter((op.who, op.kind) for op in rec.ops)
        lines = [
            "%s" % title,
            "  operations recorded: %d (%s)" % (len(rec.ops), ", ".join(
                "%s %s %d" % (who, kind, n) for (who, kind), n in sorted(by_actor.items()))),
            "  other paths on drive C: (not modelled): %s" % (", ".join(rec.elsewhere) or "none"),
            "  crash states built: %d, distinct: %d; checked here: %d" % (rec.built, len(rec.distinct),
                                                                       len(checks)),
        ]
        failed = [c for c in checks if c.problems]
        lines.append("  failures: %d" % len(failed))
        for check in failed:
            lines.append("    %s\n      %s" % (check.describe(rec.ops), "\n      ".join(check.problems)))
        kinds = collections.defaultdict(list)
        for check in failed:
            kinds[tuple(sorted({generalised(p) for problem in check.problems for p in problem.split("; ")}))].append(
                check)
        if kinds:
            lines.append("  failures by kind:")
        for kind, group in sorted(kinds.items(), key=lambda item: -len(item[1])):
            ks = sorted(k for c in group for k, _ in c.cuts)
            variants = sorted({v for c in group for _, v in c.cuts})
            lines.append("    %d states (k %d..%d; %s):\n      %s" % (len(group), ks[0], ks[-1], ", ".join(variants),
                                                                   "\n      ".join(kind)))
        lines += ["  error: " + e for e in errors]
        print("\n".join(lines))
        return failed

    # --- the recording ---------------------------------------------------------------------------------

    def test_the_recording_accounts_for_every_change_of_the_import(self):
        rec = self.recording
        replayed = crashstates.Disk(rec.before)
        for op in rec.ops:
            replayed.apply(op)
        self.assertEqual([], differences(crashstates.listing(replayed.state("full"), ROOTS),
                                         crashstates.listing(rec.after, ROOTS)))
        self.assertNotEqual(rec.checked_before, rec.checked_after)
        print("The recorded operations:\n  " + "\n  ".join(repr(op) for op in rec.ops))
        # The split of the work that the recorder relies on: the server makes and moves, the program writes.
        actors = {(op.who, op.kind) for op in rec.ops}
        self.assertLessEqual({("server", "create"), ("server", "rename"), ("program", "write")}, actors)

    # --- the states ------------------------------------------------------------------------------------

    def test_the_next_import_puts_back_every_state_a_power_cut_leaves(self):
        checks = list(self.recording.distinct.values())
        errors = run_checks([self.record_machine, self.check_machine], checks, OLDER, REFUSED, True,
                            self.recording)
        failed = self.summary("Power cuts recovered by the next import (an older package, /q):", checks, errors)
        self.assertEqual(set(crashstates.VARIANTS), {v for c in checks for _, v in c.cuts})
        self.assertEqual([], errors)
        self.assertEqual([], [c.describe(self.recording.ops) for c in failed])

    def test_the_same_import_run_again_completes_from_any_state(self):
        distinct = list(self.recording.distinct.values())
        step = max(1, len(distinct) // RERUNS)
        checks = [distinct[i] for i in range(step // 2, len(distinct), step)][:RERUNS]
        checks = [Check(c.state, *c.cuts[0]) for c in checks]
        errors = run_checks([self.record_machine, self.check_machine], checks, INTERRUPTED, (0,), False,
                            self.recording)
        failed = self.summary("Power cuts followed by the same import again (/q):", checks, errors)
        self.assertEqual([], errors)
        self.assertEqual([], [c.describe(self.recording.ops) for c in failed])


class CrashStateModelTest(unittest.TestCase):
    """The model itself, on operations written by hand, and strace's lines as the recorder reads them."""

    @staticmethod
    def states(before, ops):
        for i, op in enumerate(ops, 1):
            op.index = i
        out = collections.defaultdict(dict)
        for k, variant, state in crashstates.crash_states(before, ops):
            out[k][variant] = {p: e[1] if e[0] == "file" else e[0] for p, e in state.items()}
        return out

    def test_unflushed_data_is_kept_lost_cut_or_zeroed_and_metadata_survives_in_order(self):
        ops = [Op(0, "server", "create", "d/a"),
               Op(0, "program", "write", "d/a", data=b"hello world"),
               Op(0, "program", "flush", "d/a"),
               Op(0, "program", "write", "d/a", data=b"HELLO"),
               Op(0, "server", "rename", "d/a", path2="d/b")]
        states = self.states({"d": ("dir",)}, ops)
        self.assertEqual([1, 1, 4, 1, 4, 4], [len(states[k]) for k in range(6)])
        self.assertEqual({"d": "dir"}, states[0]["full"])
        self.assertEqual({"d": "dir", "d/a": b""}, states[1]["full"])
        self.assertEqual({"full": b"hello world", "lost": b"", "cut": b"hello", "zeroed": b"\0" * 11},
                         {v: s["d/a"] for v, s in states[2].items()})
        self.assertEqual(b"hello world", states[3]["full"]["d/a"])
        self.assertEqual({"full": b"HELLO world", "lost": b"hello world", "cut": b"HEllo world",
                          "zeroed": b"\0" * 5 + b" world"}, {v: s["d/a"] for v, s in states[4].items()})
        self.assertEqual({"full": b"HELLO world", "lost": b"hello world", "cut": b"HEllo world",
                          "zeroed": b"\0" * 5 + b" world"}, {v: s["d/b"] for v, s in states[5].items()})
        self.assertNotIn("d/a", states[5]["lost"])

    def test_a_file_truncated_and_rewritten_without_a_flush_may_come_back_empty(self):
        ops = [Op(0, "server", "truncate", "a", size=0), Op(0, "program", "write", "a", data=b"new")]
        states = self.states({"a": ("file", b"old contents", False, {})}, ops)
        self.assertEqual({"full": b""}, {v: s["a"] for v, s in states[1].items()})
        self.assertEqual({"full": b"new", "lost": b"", "cut": b"n", "zeroed": b"\0\0\0"},
                         {v: s["a"] for v, s in states[2].items()})

    def test_strace_lines_become_operations_on_drive_c(self):
        def h(text):
            return "".join("\\x%02x" % b for b in text.encode())

        pre = "/w/m"
        server = "\n".join([
            '7 10.000001 openat(AT_FDCWD<%s>, "%s", O_RDWR|O_CREAT|O_EXCL|O_NONBLOCK, 0666) = 60<%s>' % (
                h("/tmp/s"), h(pre + "/dosdevices/c:/ProgramData/j.txt"), h(pre + "/drive_c/ProgramData/j.txt")),
            '7 10.000005 rename("%s", "%s") = 0' % (h(pre + "/drive_c/ProgramData/j.txt"),
                                                    h(pre + "/dosdevices/c:/ProgramData/k.txt")),
            '7 10.000006 unlinkat(AT_FDCWD<%s>, "%s", AT_REMOVEDIR) = 0' % (h("/tmp/s"),
                                                                          h(pre + "/drive_c/ProgramData/old")),
            '7 10.000007 mkdir("%s", 0777) = -1 EEXIST (File exists)' % h(pre + "/drive_c/ProgramData/x"),
            '7 10.000008 mkdir("%s", 0777) = 0' % h("/elsewhere/y"),
        ])
        fd = "15<%s>" % h(pre + "/drive_c/ProgramData/j.txt")
        program = "\n".join([
            '9 10.000002 recvmsg(4<%s>, {msg_control=[{cmsg_len=16, cmsg_level=SOL_SOCKET, cmsg_type=SCM_RIGHTS, '
            'cmsg_data=[%s]}], msg_flags=0}, 0) = 4' % (h("socket:[1]"), fd),
            '9 10.000003 write(%s, "%s", 3 <unfinished ...>' % (fd, h("abc")),
            '8 10.0000035 write(5<%s>, "%s", 2) = 2' % (h("pipe:[2]"), h("zz")),
            '9 10.0000036 <... write resumed>) = 3',
            '9 10.0000037 _llseek(%s, 10, [10], SEEK_SET) = 0' % fd,
            '9 10.0000038 write(%s, "%s", 2) = 2' % (fd, h("de")),
            '9 10.0000039 pwrite64(%s, "%s", 1, 40) = 1' % (fd, h("f")),
            '9 10.000004 fsync(%s) = 0' % fd,
        ])
        ops = crashstates.merge(crashstates.parse_trace(server, "server", pre),
                                crashstates.parse_trace(program, "program", pre))
        self.assertEqual([
            ("server", "create", "ProgramData/j.txt", None, 0, b""),
            ("program", "write", "ProgramData/j.txt", None, 0, b"abc"),
            ("program", "write", "ProgramData/j.txt", None, 10, b"de"),
            ("program", "write", "ProgramData/j.txt", None, 40, b"f"),
            ("program", "flush", "ProgramData/j.txt", None, 0, b""),
            ("server", "rename", "ProgramData/j.txt", "ProgramData/k.txt", 0, b""),
            ("server", "rmdir", "ProgramData/old", None, 0, b""),
        ], [(op.who, op.kind, op.path, op.path2, op.offset, op.data) for op in ops])
        with self.assertRaises(crashstates.TraceError):
            crashstates.parse_trace('9 1.0 write(%s, "%s"..., 9) = 9' % (fd, h("abc")), "program", pre)


if __name__ == "__main__":
    harness.main()
