#!/usr/bin/env python3
"""Source-package entries (deb-src) for the binary-package sources this machine's apt already uses.

    python3 scripts/debsrc.py OUT_FOLDER [SOURCE_FILE...]

Reads the given apt source files (one-line *.list and deb822 *.sources; without arguments the ones
apt-config names: the main list and every *.list / *.sources in the parts folder), and writes their
"deb" entries as "deb-src" entries with the same URIs, suites, components and options (signed-by,
arch, ...) to OUT_FOLDER/machine.list and OUT_FOLDER/machine.sources. So the set-up fetches source
packages through whatever mirror, proxy or local archive the machine is configured for, and no
address has to live in the repository. Exits 1 when the machine has no binary-package source.
"""

import pathlib
import re
import shlex
import subprocess
import sys


def apt_source_files():
    """The main sources file and the parts folder's *.list and *.sources, as apt itself reads them."""
    shell = subprocess.run(["apt-config", "shell", "LIST", "Dir::Etc::sourcelist/f", "PARTS",
                            "Dir::Etc::sourceparts/d"], check=True, stdout=subprocess.PIPE, text=True).stdout
    found = dict(re.findall(r"^(\w+)=(.*)$", shell, re.M))
    files = []
    if "LIST" in found:
        files.append(pathlib.Path(shlex.split(found["LIST"])[0]))
    if "PARTS" in found:
        parts = pathlib.Path(shlex.split(found["PARTS"])[0])
        if parts.is_dir():
            # apt reads only these two extensions; anything else there (.disabled, .save, ...) is off.
            files += sorted(p for p in parts.iterdir() if p.suffix in (".list", ".sources") and p.is_file())
    return files


def one_line_entries(text):
    """deb-src lines for the "deb" lines of a one-line-format file; options in brackets kept as written."""
    out = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        match = re.match(r"^deb(\s+\[[^\]]*\])?\s+(\S.*)$", line)
        if match:
            out.append("deb-src%s %s" % (match.group(1) or "", match.group(2).strip()))
    return out


def deb822_stanzas(text):
    """Stanzas of a deb822 file as lists of (field, raw lines); comments dropped, continuations kept."""
    stanzas, current = [], []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                stanzas.append(current)
                current = []
        elif line[0] in " \t" and current:
            current[-1][1].append(line)  # a continuation (a multi-line value such as an inline key)
        else:
            current.append((line.split(":", 1)[0].strip(), [line]))
    if current:
        stanzas.append(current)
    return stanzas


def deb822_entries(text):
    out = []
    for stanza in deb822_stanzas(text):
        fields = {name.lower(): lines for name, lines in stanza}

        def value(name):
            lines = fields.get(name)
            return " ".join([lines[0].split(":", 1)[1]] + lines[1:]).split() if lines else []

        if "deb" not in value("types") or [v.lower() for v in value("enabled")] == ["no"]:
            continue
        lines = ["Types: deb-src"]
        for name, raw in stanza:
            if name.lower() not in ("types", "enabled"):
                lines += raw
        out.append("\n".join(lines))
    return out


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = pathlib.Path(sys.argv[1])
    files = [pathlib.Path(f) for f in sys.argv[2:]] or apt_source_files()
    one_line, deb822 = [], []
    for f in files:
        if not f.is_file():
            continue
        text = f.read_text(encoding="utf-8", errors="replace")
        if f.suffix == ".sources":
            deb822 += [e for e in deb822_entries(text) if e not in deb822]
        else:
            one_line += [e for e in one_line_entries(text) if e not in one_line]
    if not one_line and not deb822:
        sys.exit("debsrc: apt has no binary-package source (deb) in %s" % ", ".join(map(str, files)))
    folder.mkdir(parents=True, exist_ok=True)
    for name, entries, joiner in (("machine.list", one_line, "\n"), ("machine.sources", deb822, "\n\n")):
        target = folder / name
        if entries:
            target.write_text(joiner.join(entries) + "\n")
        elif target.exists():
            target.unlink()


if __name__ == "__main__":
    main()
