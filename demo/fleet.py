#!/usr/bin/env python3
"""The main job, as a deployment system does it: the administrator's PC exports its button settings as a
self-running package, which is pushed to a small fleet of user PCs in different states. Every PC gets the
same two command lines, the check (/verify) and the quiet import; a table of the fleet says what each ended
with, then what changed on one PC, and pictures of the export dialog and of the import's question.

Usage: fleet.py --build BUILD --source SOURCE --wine-root ROOT [--pictures FOLDER]
"""

import argparse
import collections
import functools
import pathlib
import re
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "programs"))
import harness  # noqa: E402  (lives with the program tests)
from changes import changed, heading, report_changes, say, snapshot  # noqa: E402

MODEL = "t40"  # a twenty-button model
OTHER_MODEL = "s220"
PROGRAM_FOLDER = r"C:\Program Files\Norvik\Onepress"
APP_VERSION = "1.6.0.0"
PACKAGE_ON_ADMIN = r"C:\users\Public\Desktop\OPSettings.exe"
PACKAGE = r"C:\users\Public\Downloads\OPSettings.exe"
EXPORT_SWITCHES = ["/buttons:12", "/allow:3;7", "/shared", "/flyby:suppress", "/current"]
LOG = r"C:\Logs\OPSettings.log"
VERIFY = ["/verify", "/ifinstalled"]
PUSH = ["/q", "/ifinstalled", "/msicodes", "/log:" + LOG]
KILLED_AFTER = 4  # the change of the import after which it is ended
HOLD_MARKER = r"C:\users\Public\held"
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t")
EXIT = re.compile(r", exit status (-?\d+)(?: \(/msicodes, status (\d+)\))?")

# Lines of an import's log the table repeats: what it found of an earlier import, and what it could not do.
NOTABLE = ("Putting back ", "Could not ")
SHOWN = 4  # a push with no more changes than these has them named in the table

# A user's PC has settings of its own, so that the import has something to change.
USER_CONFIG = """[Button Settings]
Shared = 0
ID = {6B1F0C2E-5A7D-4E44-9C0B-2F7A1D3E8B90}
[Buttons]
Number = 5
[Menu]
HideConfig = 1
DisplayFileNamingOnly = 1
[Scanner]
Resolution = 300
"""

Push = collections.namedtuple("Push", "pc state verify_status verdict plan code status notes summary before after")


def decorate(machine):
    # The test screen runs no window manager: let Wine draw the title bars itself.
    machine.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/t", "REG_SZ", "/d", "N", "/f")


def picture(machine, png):
    """A screenshot of the screen, cut to the windows on it."""
    time.sleep(3)  # a window that has just appeared may not have painted all of its controls yet
    machine.screenshot(png)
    subprocess.run(["convert", str(png), "-trim", "+repage", str(png)], check=True, timeout=60)


class Pc:
    """One machine of the fleet and what was pushed to it."""

    def __init__(self, name, build):
        self.name = name
        self.build = build
        self.machine = harness.Machine(name)
        self.folders = {}
        self.pushes = []
        self.answered_no = None  # the status of the import's question answered No, where it was asked

    def tool(self, *parts):
        return self.build.joinpath("tests", *parts)

    def install(self, model=MODEL, *options):
        """Lays out an installation of the model; the folders it used, by name."""
        done = self.machine.run(self.tool("support", "mkinstall.exe"), model, PROGRAM_FOLDER, APP_VERSION, "0",
                                *options)
        if done.status != 0:
            raise SystemExit("mkinstall failed on %s: %s%s" % (self.name, done.stdout, done.stderr))
        self.folders = dict(line.split("=", 1) for line in done.lines if "=" in line)
        return self.folders

    def settings_of_its_own(self):
        """The user's PC has settings of its own, so that the import has something to change: its configuration,
        a file of its own, and its "Photo" profile under a file name of its own."""
        config = USER_CONFIG.replace("\n", "\r\n").encode("utf-8")
        self.machine.write_file(self.folders["config"], b"\xef\xbb\xbf" + config)
        self.machine.write_file(self.folders["sharedsettings"] + "specified settings\\old-user-file.txt",
                                b"left over from the user\r\n")
        photo = self.machine.host_path(self.folders["profiles"] + "scan03.profile")
        photo.rename(photo.with_name("myphoto.profile"))
        self.edit(self.folders["order"], "<id>scan03</id>", "<id>myphoto</id>")

    def add_profile(self, source, target, shown):
        """A copy of profile `source` as `target`, showing `shown`, at the end of the order file."""
        data = self.machine.read_file(self.folders["profiles"] + source + ".profile")
        data = re.sub(rb"<Name>.*?</Name>", b"<Name>" + shown.encode("utf-8") + b"</Name>", data, count=1)
        self.machine.write_file(self.folders["profiles"] + target + ".profile", data)
        self.edit(self.folders["order"], "</profileorder>", "\t<id>%s</id>\n</profileorder>" % target)

    def edit(self, path, old, new):
        data = self.machine.read_file(path).decode("utf-8")
        if old not in data:
            raise SystemExit("%s on %s holds no %r" % (path, self.name, old))
        self.machine.write_file(path, data.replace(old, new, 1).encode("utf-8"))

    def receive(self, package):
        self.machine.write_file(PACKAGE, package)

    def push(self, state):
        """The check, then the quiet import with its log, as the deployment system runs them; what each said."""
        check = self.machine.run(PACKAGE, *VERIFY)
        before = snapshot(self.machine, self.folders)
        code = self.machine.exit_code(PACKAGE, *PUSH)
        after = snapshot(self.machine, self.folders)
        log = self.machine.host_path(LOG)
        lines = [STAMP.sub("", line) for line in
                 (log.read_bytes().decode("utf-8", errors="replace").splitlines() if log.exists() else [])]
        run = lines[max([i for i, line in enumerate(lines) if line.startswith("Program: ")] or [0]):]
        summary = run[-1] if run else "(no log)"
        found = EXIT.search(summary)
        status = (found.group(2) or found.group(1)) if found else "?"
        notes = [line for line in run if line.startswith(NOTABLE)]
        verdict = check.lines[-1] if check.lines else "(nothing printed)"
        return Push(self.name, state, check.status, verdict, check.stdout, code, status, notes, summary, before,
                    after)

    def hold(self, path):
        """Another program that holds the file open, sharing nothing, until it is ended."""
        holder = self.machine.start(self.tool("support", "fileprobe.exe"), "hold", "write", "none", HOLD_MARKER,
                                    path)
        marker = self.machine.host_path(HOLD_MARKER)
        deadline = time.monotonic() + 60
        while not marker.exists():
            if not holder.running() or time.monotonic() > deadline:
                holder.kill()
                raise SystemExit("%s could not be held on %s: %r" % (path, self.name, holder.wait()))
            time.sleep(0.1)
        marker.unlink()
        return holder


def export(admin):
    heading("Export on the administrator's PC")
    admin.install()
    for tool in ("cfgpack.exe", "cfgunpack.dll"):
        admin.machine.write_file(PROGRAM_FOLDER + "\\" + tool, admin.build / "exporttool" / tool)
    admin.add_profile("scan03", "scan04", "Receipts")
    say("> cfgpack.exe /out:%s %s" % (PACKAGE_ON_ADMIN, " ".join(EXPORT_SWITCHES)))
    done = admin.machine.run(PROGRAM_FOLDER + "\\cfgpack.exe", "/out:" + PACKAGE_ON_ADMIN, *EXPORT_SWITCHES)
    say(done.stdout.rstrip())
    say("exit status %d" % done.status)
    if done.status != 0:
        raise SystemExit("the export failed")
    package = admin.machine.host_path(PACKAGE_ON_ADMIN)
    say("package: %s, %d bytes" % (PACKAGE_ON_ADMIN, package.stat().st_size))
    return package


def fresh(pc, package, pictures):
    """A fresh installation with settings of its own; the one whose changes the demo shows."""
    pc.install()
    pc.settings_of_its_own()
    pc.receive(package)
    # The question, before anything is imported here: answered No, it changes nothing.
    decorate(pc.machine)
    question = pc.machine.start(PACKAGE)
    if pc.machine.auto("wait", "Import Settings").status != 0:
        question.kill()
        raise SystemExit("the import's question did not show on %s" % pc.name)
    picture(pc.machine, pictures / "import-confirmation.png")
    pc.machine.auto("click", "Import Settings", "No")
    pc.answered_no = question.wait(60).status
    return [pc.push("%s installed, settings of its own" % MODEL)]


def current(pc, package):
    pc.install()
    pc.settings_of_its_own()
    pc.receive(package)
    first = pc.machine.run(PACKAGE, "/q")
    return [pc.push("imported this package before (exit status %d)" % first.status)]


def newer(pc, package):
    pc.install(MODEL, "--installed-version", "4")
    pc.settings_of_its_own()
    pc.receive(package)
    return [pc.push("%s installed, settings of version 4" % MODEL)]


def other_model(pc, package):
    pc.install(OTHER_MODEL)
    pc.receive(package)
    return [pc.push("another scanner model (%s), none of %s" % (OTHER_MODEL, MODEL))]


def held(pc, package):
    """A profile the import must replace is held open by another program, then let go."""
    pc.install()
    pc.settings_of_its_own()
    profile = pc.folders["profiles"] + "scan02.profile"
    pc.edit(profile, "<Resolution>300</Resolution>", "<Resolution>600</Resolution>")
    pc.receive(package)
    holder = pc.hold(profile)
    try:
        pushes = [pc.push("scan02.profile, changed here, held by another program")]
    finally:
        holder.kill()
    return pushes + [pc.push("the same, once the other program has ended")]


def killed(pc, package):
    """An import ended half-way, as a deployment agent's time-out or a power cut ends it."""
    pc.install()
    pc.settings_of_its_own()
    pc.receive(package)
    ended = pc.machine.run(pc.tool("importtool", "killimport.exe"), PACKAGE, str(KILLED_AFTER))
    return [pc.push("an import ended after its change %d (killimport: exit status %d)" % (KILLED_AFTER,
                                                                                         ended.status))]


def print_table(pushes):
    heading("The fleet: /verify, then %s" % " ".join(PUSH))
    columns = ("PC", "State", "/verify", "Status", "Exit code (/msicodes)", "Changes")
    rows = [(p.pc, p.state, str(p.verify_status), p.status, str(p.code), str(len(changed(p.before, p.after))))
            for p in pushes]
    widths = [max(len(r[i]) for r in rows + [columns]) for i in range(len(columns))]
    line = "  ".join("%%-%ds" % w for w in widths)
    say(line % columns)
    say(line % tuple("-" * w for w in widths))
    for push, row in zip(pushes, rows):
        say(line % row)
        say("    /verify: %s" % push.verdict)
        for note in push.notes:
            say("    log:     %s" % note)
        say("    log:     %s" % push.summary)
        names = changed(push.before, push.after)
        if 0 < len(names) <= SHOWN:
            say("    changed: %s" % ", ".join(names))
    say()
    say("/verify: its status and its last line. Status: the import's own, from the log's summary (its last line).")
    say("Exit code: what start /wait saw, with /msicodes. Changes: the configuration keys, button settings files")
    say("and folders, profiles and order file that differ after the push from before it, as this demo compares them.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--wine-root", required=True)
    parser.add_argument("--pictures", help="folder for the screenshots (default: <build>/demo)")
    options = parser.parse_args()
    build = pathlib.Path(options.build).resolve()
    harness.Context.build = build
    harness.Context.source = pathlib.Path(options.source).resolve()
    harness.Context.wine_root = pathlib.Path(options.wine_root).resolve()
    harness.Context.wine_root.mkdir(parents=True, exist_ok=True)
    pictures = pathlib.Path(options.pictures or build / "demo").resolve()
    pictures.mkdir(parents=True, exist_ok=True)

    try:
        admin = Pc("admin-pc", build)
        package = export(admin)
        decorate(admin.machine)
        dialog = admin.machine.start(PROGRAM_FOLDER + "\\cfgpack.exe")
        if admin.machine.auto("wait", "Export Settings", "--has", "1004").status != 0:
            raise SystemExit("the export dialog did not show")
        picture(admin.machine, pictures / "export-dialog.png")
        admin.machine.auto("click", "Export Settings", "Cancel")
        dialog.wait(60)

        heading("Pushing %s to the fleet" % PACKAGE)
        fleet = [("pc-fresh", functools.partial(fresh, pictures=pictures)), ("pc-current", current),
                 ("pc-newer", newer), ("pc-other", other_model), ("pc-held", held), ("pc-killed", killed)]
        pcs = []
        for name, procedure in fleet:
            started = time.monotonic()
            pcs.append(Pc(name, build))
            pcs[-1].pushes = procedure(pcs[-1], package)
            say("  %-10s made and pushed to in %.0f s" % (name, time.monotonic() - started))
        print_table([push for pc in pcs for push in pc.pushes])

        pc = pcs[0]
        heading("The plan on %s (OPSettings.exe %s)" % (pc.name, " ".join(VERIFY)))
        say(pc.pushes[0].plan.rstrip())
        report_changes(pc.name, pc.pushes[0].before, pc.pushes[0].after)

        heading("Pictures")
        say("  %s" % (pictures / "export-dialog.png"))
        say("  %s (answered No on %s: exit status %d)" % (pictures / "import-confirmation.png", pc.name,
                                                          pc.answered_no))
    finally:
        for machine in harness._machines:
            machine.shutdown()
        harness._stop_screen()
    return 0


if __name__ == "__main__":
    sys.exit(main())
