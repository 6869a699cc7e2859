"""What an import changed on one PC: snapshots of its installation before and after, and the report of the
difference (configuration keys, button settings files, profiles by display name, the profile order)."""

import html
import re

from harness import tree


def say(text=""):
    print(text, flush=True)


def heading(text):
    say()
    say(text)
    say("-" * len(text))


def script_values(data):
    """{(section, key): value} of a settings file's bytes."""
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


def display_name(data):
    """The name a scanner profile shows: the first <Name> element of its XML, as the report needs it."""
    found = re.search(rb"<Name>(.*?)</Name>", data, re.S)
    return html.unescape(found.group(1).decode("utf-8", errors="replace")) if found else "(no name)"


def order_ids(data):
    return re.findall(r"<id>(.*?)</id>", data.decode("utf-8", errors="replace")) if data is not None else []


def snapshot(machine, folders):
    """What the report compares: the shared configuration, the button settings trees, the profiles with their
    display names, and the profile order file."""
    config = machine.host_path(folders["config"])
    settings = [folders["sharedsettings"] + "settings", folders["sharedsettings"] + "specified settings",
                folders["settings"].rstrip("\\")]  # the shared ones and the user's own
    profiles = machine.host_path(folders["profiles"])
    order = machine.host_path(folders["order"])
    listing = tree(profiles) if profiles.exists() else {}
    return {
        "config": script_values(config.read_bytes() if config.exists() else b""),
        "settings": {folder: tree(machine.host_path(folder)) if machine.host_path(folder).exists() else {}
                     for folder in settings},
        "profiles": {name: (display_name((profiles / name).read_bytes()), contents)
                     for name, contents in listing.items()
                     if "/" not in name and name.lower().endswith(".profile") and isinstance(contents, tuple)
                     and contents[0] != "link"},
        "order": order.read_bytes() if order.exists() else None,
    }


def changed(before, after):
    """What differs between two snapshots: configuration keys, button settings files and folders, profiles and
    the order file, one name each."""
    def differing(a, b):
        return sorted(key for key in set(a) | set(b) if key not in a or key not in b or a[key] != b[key])

    names = ["Config.dat [%s] %s" % key for key in differing(before["config"], after["config"])]
    for folder in before["settings"]:
        names += [folder + "\\" + path.replace("/", "\\")
                  for path in differing(before["settings"][folder], after["settings"][folder])]
    names += ["profiles/" + name for name in differing(before["profiles"], after["profiles"])]
    if before["order"] != after["order"]:
        names.append("the profile order file")
    return names


def report_changes(pc, before, after):
    heading("Configuration (shared Config.dat) on %s" % pc)
    for section, key in sorted(set(before["config"]) | set(after["config"])):
        old = before["config"].get((section, key), "(absent)")
        new = after["config"].get((section, key), "(absent)")
        say("%s[%s] %s: %s -> %s" % ("  " if old == new else "* ", section, key, old, new))

    for folder in before["settings"]:
        heading("Button settings folder %s on %s" % (folder, pc))
        old, new = before["settings"][folder], after["settings"][folder]
        for path in sorted(set(old) | set(new)):
            if old.get(path) == new.get(path) and path in old and path in new:
                state = "unchanged"
            elif path not in old:
                state = "added"
            elif path not in new:
                state = "removed"
            else:
                state = "replaced"
            entry = new.get(path) or old.get(path)  # (size, digest) of a file, None for a folder
            size = " (%d bytes)" % entry[0] if entry and isinstance(entry[0], int) else ""
            say("  %-9s %s%s" % (state, path, size))
        if not old and not new:
            say("  (none)")

    report_profiles(pc, before, after)


def report_profiles(pc, before, after):
    """Profiles arrive, or replace the one of the same display name whatever its file is called."""
    heading("Scanner profiles on %s" % pc)
    old, new = before["profiles"], after["profiles"]
    gone = {name: shown for name, (shown, _) in old.items() if name not in new}
    for name, (shown, contents) in sorted(new.items()):
        if name in old:
            state = "unchanged" if old[name][1] == contents else "rewritten"
            say("  %-9s %s \"%s\"" % (state, name, shown))
            continue
        namesakes = [was for was, was_shown in gone.items() if was_shown.lower() == shown.lower()]
        if namesakes:
            say("  replaced  %s \"%s\" by %s (the same display name)" % (", ".join(namesakes), shown, name))
            for was in namesakes:
                del gone[was]
        else:
            say("  arrived   %s \"%s\"" % (name, shown))
    for name, shown in sorted(gone.items()):
        say("  removed   %s \"%s\"" % (name, shown))

    heading("Profile order on %s" % pc)
    ids_before, ids_after = order_ids(before["order"]), order_ids(after["order"])
    say("  before:  %s" % (", ".join(ids_before) if before["order"] is not None else "(no order file)"))
    say("  after:   %s" % (", ".join(ids_after) if after["order"] is not None else "(no order file)"))
    say("  entered: %s" % (", ".join(i for i in ids_after if i not in ids_before) or "(none)"))
    left = [i for i in ids_before if i not in ids_after]
    if left:
        say("  left:    %s" % ", ".join(left))
