"""The benchmark's peer: an ordinary installer of the same files as a settings package, the way an
administrator without our tools would deploy them. The package is read on the host, its entries are
laid out in a staging folder, and an NSIS script writes each of them where the import puts it:

- the configuration (the first entry) as the shared configuration file (the import merges it there;
  an installer can only write it);
- an entry whose folder and name contain "profiles" (the import's own rule, case-sensitive) below the
  common application data folder, the profile order file only when there is none yet (the import keeps
  the machine's own);
- every other entry below the settings folder the configuration selects: "settings" when its "Shared"
  value of section "Button Settings" is 1, else "specified settings", in the shared settings folder.

The installer stores its files uncompressed, like the package, and is run silently with /S.
"""

import pathlib
import re
import shutil
import struct
import subprocess

TRAILER = 108
CHUNK = 1 << 20


class Entry:
    def __init__(self, folder, name, size, offset):
        self.folder, self.name, self.size, self.offset = folder, name, size, offset

    @property
    def is_profile(self):
        return "profiles" in self.folder + self.name


def _text(data):
    """A stored text up to its first zero unit."""
    text = data.decode("utf-16-le")
    return text.split("\0", 1)[0]


def package_entries(path):
    """The entries of a package (a plain one or one appended to the import tool), in their order."""
    with open(path, "rb") as f:
        f.seek(0, 2)
        end = f.tell()
        f.seek(end - TRAILER)
        trailer = f.read(TRAILER)
        count, package_size = struct.unpack_from("<II", trailer, 96)
        pos = end - package_size
        entries = []
        for _ in range(count):
            f.seek(pos)
            folder_bytes, name_bytes, data_bytes = struct.unpack("<III", f.read(12))
            folder = _text(f.read(folder_bytes))
            name = _text(f.read(name_bytes))
            data_offset = pos + 12 + folder_bytes + name_bytes
            entries.append(Entry(folder, name, data_bytes, data_offset))
            pos = data_offset + data_bytes
        if pos != end - TRAILER:
            raise ValueError("%s: the entries do not end at the trailer" % path)
    return entries


def stage(package, entries, folder):
    """Writes every entry's bytes to folder/<index>/<name>: one folder per entry, so that names that
    differ only in case (or repeat in other folders) never meet on the host."""
    folder = pathlib.Path(folder)
    if folder.exists():
        shutil.rmtree(folder)
    paths = []
    with open(package, "rb") as f:
        for i, entry in enumerate(entries):
            target = folder / str(i) / entry.name
            target.parent.mkdir(parents=True)
            f.seek(entry.offset)
            left = entry.size
            with open(target, "wb") as out:
                while left:
                    block = f.read(min(CHUNK, left))
                    out.write(block)
                    left -= len(block)
            paths.append(target)
    return paths


def shared_value(config_bytes):
    """The "Shared" value of section "Button Settings" of a configuration file, or None."""
    for bom, codec in ((b"\xef\xbb\xbf", "utf-8"), (b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")):
        if config_bytes.startswith(bom):
            text = config_bytes[len(bom):].decode(codec, errors="replace")
            break
    else:
        text = config_bytes.decode("cp1252", errors="replace")
    section = None
    for line in text.splitlines():
        line = line.strip()
        header = re.match(r"^\[(.*)\]$", line)
        if header:
            section = header.group(1).strip().lower()
        elif section == "button settings" and "=" in line:
            key, value = line.split("=", 1)
            if key.strip().lower() == "shared":
                return value.strip()
    return None


def settings_folder(shared_settings, config_bytes):
    return shared_settings.rstrip("\\") + "\\" + ("settings" if shared_value(config_bytes) == "1"
                                                  else "specified settings")


def _quoted(text, variable=""):
    """A text as an NSIS string, after a variable (such as "$APPDATA") that is meant as one."""
    if '"' in text or "\n" in text:
        raise ValueError("cannot quote %r for NSIS" % text)
    return '"' + variable + text.replace("$", "$$") + '"'


def nsis_script(entries, staged, installer, config_path, settings):
    """The installer's script: SetOutPath and File for every entry, in package order."""
    config_folder, config_name = config_path.rsplit("\\", 1)
    lines = [
        "Unicode true",
        "SetCompress off",  # stored as they are, as in the package
        "SetDatablockOptimize off",  # every file stored on its own, as in the package
        "RequestExecutionLevel admin",  # as the import tool asks
        'Name "Scanner-button settings"',
        "OutFile " + _quoted(str(installer)),
        "ShowInstDetails nevershow",
        "Page instfiles",
        "Section",
        "SetShellVarContext all",  # $APPDATA is then the common application data folder
        "SetOverwrite on",
    ]
    current = None

    def out_path(folder, variable=""):
        nonlocal current
        folder = _quoted(folder.rstrip("\\"), variable)
        if folder != current:
            lines.append("SetOutPath " + folder)
            current = folder

    for i, (entry, path) in enumerate(zip(entries, staged)):
        if i == 0:
            out_path(config_folder)
            lines.append("File " + _quoted("/oname=" + config_name) + " " + _quoted(str(path)))
            continue
        if entry.is_profile or entry.name.lower() == "profileorder.xml":
            out_path("\\" + entry.folder, "$APPDATA")
        else:
            out_path(settings + "\\" + entry.folder)
        if entry.name.lower() == "profileorder.xml":
            lines += ["SetOverwrite off", "File " + _quoted(str(path)), "SetOverwrite on"]
        else:
            lines.append("File " + _quoted(str(path)))
    lines.append("SectionEnd")
    return "\n".join(lines) + "\n"


def build_installer(package, work, installer, config_path, shared_settings):
    """Makes the installer of a package's files: (installer path, entries, settings folder)."""
    work = pathlib.Path(work)
    entries = package_entries(package)
    if not entries or entries[0].name.lower() != "config.dat":
        raise ValueError("%s does not start with its configuration" % package)
    staged = stage(package, entries, work / "files")
    settings = settings_folder(shared_settings, staged[0].read_bytes())
    script = work / "settings.nsi"
    script.write_text(nsis_script(entries, staged, installer, config_path, settings), encoding="utf-8")
    done = subprocess.run(["makensis", "-V2", "-NOCD", str(script)], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise RuntimeError("makensis failed:\n" + done.stdout[-3000:])
    shutil.rmtree(work / "files")
    return entries, settings
