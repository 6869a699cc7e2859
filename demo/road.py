#!/usr/bin/env python3
"""The whole road on two machines: the administrator's PC exports its button settings as a
self-running package, which is copied to a user's PC and run there silently; then a report of
what changed on the user's PC, and pictures of the export dialog and the import confirmation.

Usage: road.py --build BUILD --source SOURCE --wine-root ROOT [--pictures FOLDER]
"""

import argparse
import pathlib
import subprocess
import time
import sys

MODEL = "t40"  # a twenty-button model
PROGRAM_FOLDER = r"C:\Program Files\Norvik\Onepress"
APP_VERSION = "1.6.0.0"
PACKAGE_ON_ADMIN = r"C:\users\Public\Desktop\OPSettings_demo.exe"
PACKAGE_ON_USER = r"C:\users\Public\Downloads\OPSettings_demo.exe"
EXPORT_SWITCHES = ["/buttons:12", "/allow:3;7", "/shared", "/flyby:suppress", "/current"]


def say(text=""):
    print(text, flush=True)


def heading(text):
    say()
    say(text)
    say("-" * len(text))


def decorate(machine):
    # The test screen runs no window manager: let Wine draw the title bars itself.
    machine.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/t", "REG_SZ", "/d", "N", "/f")


def picture(machine, png):
    """A screenshot of the screen, cut to the windows on it."""
    time.sleep(3)  # a window that has just appeared may not have painted all of its controls yet
    machine.screenshot(png)
    subprocess.run(["convert", str(png), "-trim", "+repage", str(png)], check=True, timeout=60)


def install(machine, build):
    """Lays out an Onepress installation of the model; the folders it used, by name."""
    done = machine.run(build / "tests" / "support" / "mkinstall.exe", MODEL, PROGRAM_FOLDER, APP_VERSION, "0")
    if done.status != 0:
        raise SystemExit("mkinstall failed on %s: %s%s" % (machine.name, done.stdout, done.stderr))
    return dict(line.split("=", 1) for line in done.lines if "=" in line)


def script_values(data):
    """{(section, key): value} of a settings file's bytes, for the report."""
    text = data.decode("utf-8-sig", errors="replace") if data else ""
    values, section = {}, ""
    for raw in text.splitlines():
        line = raw.strip()
        if line.startswith("[") and "]" in line:
            section = line[1:line.rindex("]")]
        elif "=" in line and not line.startswith(("=", ";")):
            key, value = line.split("=", 1)
            values.setdefault((section, key.strip()), value.strip())  # the first one counts
    return values


def tree(host_folder):
    from harness import tree as listing
    return listing(host_folder)


def snapshot(machine, folders):
    """What the report compares: the shared configuration, the button settings trees, the profiles."""
    config = machine.host_path(folders["config"])
    shared = machine.host_path(folders["sharedsettings"])
    profiles = machine.host_path(folders["profiles"])
    return {
        "config": script_values(config.read_bytes() if config.exists() else b""),
        "settings": {name: tree(shared / name) if (shared / name).exists() else {}
                     for name in ("settings", "specified settings")},
        "profiles": tree(profiles) if profiles.exists() else {},
        "order": sorted(p for p in profiles.rglob("*") if p.name.lower() == "profileorder.xml"),
    }


def report_changes(before, after):
    heading("Configuration (shared Config.dat) on the user's PC")
    keys = sorted(set(before["config"]) | set(after["config"]))
    for section, key in keys:
        old = before["config"].get((section, key), "(absent)")
        new = after["config"].get((section, key), "(absent)")
        mark = "  " if old == new else "* "
        say("%s[%s] %s: %s -> %s" % (mark, section, key, old, new))

    for name in ("settings", "specified settings"):
        heading("Button settings folder \"%s\"" % name)
        old, new = before["settings"][name], after["settings"][name]
        for path in sorted(set(old) | set(new)):
            if old.get(path) == new.get(path) and path in old and path in new:
                state = "unchanged"
            elif path not in old:
                state = "added"
            elif path not in new:
                state = "removed"
            else:
                state = "replaced"
            size = "" if (new.get(path) or old.get(path)) is None else " (%d bytes)" % (new.get(path) or old.get(path))[0]
            say("  %-9s %s%s" % (state, path, size))
        if not old and not new:
            say("  (none)")

    heading("Scanner profiles")
    old, new = before["profiles"], after["profiles"]
    for path in sorted(set(old) | set(new)):
        if new.get(path) is None and old.get(path) is None and path in new:
            continue  # folders
        state = "unchanged" if old.get(path) == new.get(path) else ("added" if path not in old else
                                                                    "removed" if path not in new else "replaced")
        say("  %-9s %s" % (state, path))
    for order in after["order"]:
        heading("Profile order (%s)" % order.name)
        say(order.read_text(encoding="utf-8", errors="replace").rstrip())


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


def customise_user_pc(machine, folders):
    """The user's PC starts with settings of its own, so that the import has something to change."""
    config = USER_CONFIG.replace("\n", "\r\n").encode("utf-8")
    machine.write_file(folders["config"], b"\xef\xbb\xbf" + config)
    machine.write_file(folders["sharedsettings"] + "specified settings\\old-user-file.txt",
                       b"left over from the user\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--wine-root", required=True)
    parser.add_argument("--pictures", help="folder for the screenshots (default: <build>/demo)")
    options = parser.parse_args()
    source = pathlib.Path(options.source).resolve()
    build = pathlib.Path(options.build).resolve()
    sys.path.insert(0, str(source / "tests" / "programs"))
    import harness  # noqa: E402  (lives with the program tests)

    harness.Context.build = build
    harness.Context.source = source
    harness.Context.wine_root = pathlib.Path(options.wine_root).resolve()
    harness.Context.wine_root.mkdir(parents=True, exist_ok=True)
    pictures = pathlib.Path(options.pictures or build / "demo").resolve()
    pictures.mkdir(parents=True, exist_ok=True)

    status = 1
    try:
        heading("Two machines")
        admin = harness.Machine("admin-pc")
        user = harness.Machine("user-pc")
        admin_folders = install(admin, build)
        user_folders = install(user, build)
        customise_user_pc(user, user_folders)
        for name, value in sorted(admin_folders.items()):
            say("  %-24s %s" % (name, value))
        for tool in ("cfgpack.exe", "cfgunpack.dll"):
            admin.write_file(PROGRAM_FOLDER + "\\" + tool, build / "exporttool" / tool)

        heading("Export on the administrator's PC")
        cfgpack = PROGRAM_FOLDER + "\\cfgpack.exe"
        say("> cfgpack.exe /out:%s %s" % (PACKAGE_ON_ADMIN, " ".join(EXPORT_SWITCHES)))
        done = admin.run(cfgpack, "/out:" + PACKAGE_ON_ADMIN, *EXPORT_SWITCHES)
        say(done.stdout.rstrip())
        say("exit status %d" % done.status)
        if done.status != 0:
            raise SystemExit("the export failed")
        package = admin.host_path(PACKAGE_ON_ADMIN)
        say("package: %s, %d bytes" % (PACKAGE_ON_ADMIN, package.stat().st_size))

        heading("Import on the user's PC (silent)")
        user.write_file(PACKAGE_ON_USER, package)
        before = snapshot(user, user_folders)
        say("> %s /s" % PACKAGE_ON_USER)
        done = user.run(PACKAGE_ON_USER, "/s")
        say("exit status %d (0 = imported)" % done.status)
        after = snapshot(user, user_folders)
        report_changes(before, after)
        if done.status != 0:
            raise SystemExit("the import failed")

        heading("Pictures")
        decorate(admin)
        decorate(user)
        dialog = admin.start(cfgpack)
        admin.auto("wait", "Export Settings", "--has", "1004")
        picture(admin, pictures / "export-dialog.png")
        admin.auto("click", "Export Settings", "Cancel")
        dialog.wait(60)
        say("  %s" % (pictures / "export-dialog.png"))
        question = user.start(PACKAGE_ON_USER)
        user.auto("wait", "Import Settings")
        picture(user, pictures / "import-confirmation.png")
        user.auto("click", "Import Settings", "No")
        answered = question.wait(60)
        say("  %s (answered No: exit status %d)" % (pictures / "import-confirmation.png", answered.status))
        status = 0
    finally:
        for machine in harness._machines:
            machine.shutdown()
        harness._stop_screen()
    return status


if __name__ == "__main__":
    sys.exit(main())
