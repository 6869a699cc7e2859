#!/usr/bin/env python3
"""The benchmark: export and import of a large installation against Wine's own xcopy of the same
settings tree, the silent import against an ordinary installer of the same files (NSIS, uncompressed,
run with /S) at several sizes, fresh and over the installed tree, the peak memory of both programs
(also with a 1 GiB file in the package), the configuration merge at 100 and 1,000 keys, and loading
and saving a 1 MB settings file against a plain file copy. Every figure is a ratio to a baseline
measured in the same run; the targets are reported, never enforced.

Usage: runbench.py --build BUILD --source SOURCE --wine-root ROOT [--repetitions N] [--small]
                   [--random-contents] [--keep]
(rounds per size by default: 7 for the configuration alone, 5 up to 2,000 files, 3 at 8,000;
--repetitions N or the environment variable BENCH_ROUNDS=N runs N rounds at every size; --small takes
a tenth of the sizes for a quick trial of the script; --random-contents fills the files with random,
incompressible bytes)
Prints the tables at the end and writes them to BUILD/bench/results.md.
"""

import argparse
import datetime
import os
import pathlib
import platform
import random
import re
import shutil
import subprocess
import sys
import time

MODEL = "s220"  # nine buttons, profiles in the newer (XML) layout
EXPORT_FOLDER = r"C:\Apps\s220"
IMPORT_FOLDER = r"C:\Onepress"  # the package runs from the program folder, beside RUZOZI.exe
PACKAGE_NAME = "OPSettings.exe"
WORK = r"C:\bench"
MIB = 1 << 20

harness = None  # tests/programs/harness.py, imported in main()
installerpeer = None  # bench/installerpeer.py, imported in main()


def say(text=""):
    print(text, flush=True)


class Tree:
    """One size of settings folder: its number of files (the installation's own few included), their
    bytes, and the largest file's; no files means a package with only the configuration."""

    def __init__(self, files, total, largest):
        self.files, self.total, self.largest = files, total, largest

    def describe(self, profiles=None):
        if not self.files:
            return "a package with only the configuration"
        text = "{:,} files, {:.0f} MiB".format(self.files, self.total / MIB)
        return text + (", {} profiles".format(profiles) if profiles is not None else "")


class Sizes:
    """What the installations hold; --small shrinks them for a quick trial of the script."""

    def __init__(self, small, random_contents=False):
        scale = 10 if small else 1
        # Export, import and memory against xcopy are measured at 2,000 files (200 MiB, one of 100 MiB);
        # the import against the installer also at the other sizes, all with 100 KiB a file on average.
        self.trees = [Tree(0, 0, 0)] + [Tree(n // scale, n * MIB // 10 // scale, n * MIB // 20 // scale)
                                        for n in (500, 2000, 8000)]
        self.main = self.trees[2]
        self.profiles = 300 // scale
        self.big = (1024 if not small else 64) * MIB  # the single file of the memory runs
        self.random = random_contents
        # Rounds at each size when none are asked for: the large ones take longest and vary least.
        self.rounds = {0: 7, 500 // scale: 5, 2000 // scale: 5, 8000 // scale: 3}


# --- measuring ---------------------------------------------------------------------------------------


class Measured:
    def __init__(self, status, ms, peak):
        self.status = status
        self.ms = ms
        self.peak = peak


def memrun(machine, log_name, *command, timeout=900, sampled=True):
    """Runs a command line in the machine under memrun.exe: its exit status, wall time and peak
    working set (sampled=False: a run too short to be sampled is timed all the same). The host's dirty
    pages are written out first, so that no run pays for the one before."""
    os.sync()
    log = WORK + "\\" + log_name + ".log"
    runner = harness.build_path("bench", "memrun.exe")
    done = machine.run(runner, "--log", log, *command, timeout=timeout)
    match = re.search(r"memrun exit=(\d+) wall_ms=([\d.]+) peak_ws=(\d+) samples=(\d+)", done.stdout)
    if done.status != 0 or not match:
        raise SystemExit("memrun could not run %s: %r" % (" ".join(map(str, command)), done))
    if sampled and int(match.group(4)) == 0:
        # Wine has no memory figures of a process that has ended: only samples taken while it ran count.
        raise SystemExit("%s ended before its memory could be sampled" % " ".join(map(str, command)))
    measured = Measured(int(match.group(1)), float(match.group(2)), int(match.group(3)))
    if measured.status != 0:
        output = machine.host_path(log)
        text = output.read_text(encoding="utf-8", errors="replace") if output.exists() else ""
        raise SystemExit("%s ended with status %d:\n%s" % (" ".join(map(str, command)), measured.status,
                                                          text[-3000:]))
    return measured


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


# --- machines and installations ------------------------------------------------------------------------


def folders_of(result, what):
    if result.status != 0:
        raise SystemExit("%s failed: %r" % (what, result))
    return dict(line.split("=", 1) for line in result.lines if "=" in line)


def export_machine(name, profiles):
    """A machine with the export tool beside "TPX.dat" and an installation with `profiles` profiles."""
    machine = harness.Machine(name)
    for tool in ("cfgpack.exe", "cfgunpack.dll"):
        machine.write_file(EXPORT_FOLDER + "\\" + tool, harness.build_path("exporttool", tool))
    machine.make_folder(WORK)
    made = machine.run(harness.build_path("bench", "benchinstall.exe"), MODEL, EXPORT_FOLDER, str(profiles),
                       timeout=600)
    return machine, folders_of(made, "benchinstall")


def install_for_import(machine):
    """A typical installation of the same model at the same version: what the package is imported into."""
    made = machine.run(harness.build_path("tests", "support", "mkinstall.exe"), MODEL, IMPORT_FOLDER,
                       "1.6.0.0", "0")
    return folders_of(made, "mkinstall")


def import_machine(name):
    machine = harness.Machine(name)
    machine.make_folder(WORK)
    return machine, install_for_import(machine)


def reset_import_machine(machine, folders):
    """Removes what an import added, so that every import meets the same machine."""
    shared = machine.host_path(folders["sharedsettings"])
    for target in (shared / "settings", shared / "specified settings", machine.host_path(folders["profiles"])):
        if target.exists():
            shutil.rmtree(target)
    return install_for_import(machine)


def fill_settings(machine, settings_folder, tree, random_contents=False):
    """Adds files to the settings folder until it holds tree.files files and tree.total bytes, one of
    them tree.largest bytes; the rest spread over twenty folders, from a few bytes to about 100 KiB.
    The bytes repeat a pattern, or are random (incompressible) with random_contents."""
    root = machine.host_path(settings_folder)
    present = [p for p in root.rglob("*") if p.is_file()]
    count = tree.files - len(present) - 1
    remaining = tree.total - sum(p.stat().st_size for p in present) - tree.largest
    rng = random.Random(2024)
    weights = [rng.uniform(0.02, 2.0) for _ in range(count)]
    scale = remaining / sum(weights)
    lengths = [max(1, int(w * scale)) for w in weights]
    lengths[-1] += remaining - sum(lengths)
    block = bytes(range(256)) * 4096  # 1 MiB

    def contents(head, length):
        if random_contents:
            return (head + rng.randbytes(length))[:length]
        return (head + block * (length // len(block) + 1))[:length]

    for i, length in enumerate(lengths):
        machine.write_file(settings_folder + "Library\\Set%02d\\item%04d.dat" % (i % 20, i),
                           contents(b"file %05d\r\n" % i, length))
    machine.write_file(settings_folder + "Library\\archive.bin", contents(b"", tree.largest))
    files = [p for p in root.rglob("*") if p.is_file()]
    return len(files), sum(p.stat().st_size for p in files)


def make_big_file(machine, windows_path, size):
    """A file of `size` bytes that is quick to make: allocated, not sparse, a few blocks written."""
    host = machine.write_file(windows_path, b"")
    with open(host, "r+b") as f:
        os.posix_fallocate(f.fileno(), 0, size)
        for offset in (0, size // 2, size - 4096):
            f.seek(offset)
            f.write(os.urandom(4096))
    return host


def listing(host_folder, skip_name=None):
    """{relative path: size} of every file below a folder (a quick comparison of two trees)."""
    root = pathlib.Path(host_folder)
    return {p.relative_to(root).as_posix().lower(): p.stat().st_size for p in root.rglob("*")
            if p.is_file() and p.name.lower() != skip_name}


def put_package(source_machine, package, target_machine, link=False):
    target = target_machine.host_path(IMPORT_FOLDER + "\\" + PACKAGE_NAME)
    if target.exists():
        target.unlink()
    if link:
        # Both prefixes lie on one file system: a second name saves writing a gigabyte again.
        os.link(source_machine.host_path(package), target)
    else:
        target_machine.write_file(IMPORT_FOLDER + "\\" + PACKAGE_NAME, source_machine.host_path(package))
    return IMPORT_FOLDER + "\\" + PACKAGE_NAME


# --- the measurements ----------------------------------------------------------------------------------


def paired(numerators, denominators):
    """The median of the per-round ratios: each round's two runs met the same state of the machine."""
    return median([a.ms / b.ms for a, b in zip(numerators, denominators)])


def fresh_and_again(machine, folders, command, label, sampled):
    """A run of the command on the machine without the imported settings, then a second one over what the
    first installed: the machine's folders and the two Measured."""
    folders = reset_import_machine(machine, folders)
    fresh = memrun(machine, label, *command, sampled=sampled)
    again = memrun(machine, label + "-again", *command, sampled=sampled)
    return folders, fresh, again


def peer_listing(machine, folders, settings):
    """What an import or the installer left where both write: the settings folder (sizes too, but for
    command files, which the import updates), the profile folder's names, and the configuration file."""
    settings_host = machine.host_path(settings)
    tree = listing(settings_host) if settings_host.exists() else {}
    profiles_host = machine.host_path(folders["profiles"])
    profiles = sorted(listing(profiles_host)) if profiles_host.exists() else []
    return ({k: (None if k.endswith("command.info") else v) for k, v in tree.items()}, profiles,
            machine.host_path(folders["config"]).exists())


def measure_size(tree, sizes, rounds, target, tgt_folders, results, main=False):
    """One size: our silent import against the installer of the same files and against xcopy of the settings
    tree, fresh and over the installed tree, in interleaved rounds. At the main size also the export (timed in
    every round) and the peak memory of both programs."""
    name = "s%d" % tree.files
    what = tree.describe()
    say("%s%s: our import against an installer of the same files%s" %
        (what[0].upper(), what[1:], ", export and xcopy" if main else ""))
    source, src_folders = export_machine("bench-export-%d" % tree.files, sizes.profiles if tree.files else 3)
    files = total = 0
    if tree.files:
        files, total = fill_settings(source, src_folders["settings"], tree, sizes.random)
        say("  settings folder %s: %d files, %.1f MiB" % (src_folders["settings"], files, total / MIB))
    settings = src_folders["settings"].rstrip("\\")
    copy = WORK + "\\copy"
    package = WORK + "\\settings.exe"
    export_args = [EXPORT_FOLDER + "\\cfgpack.exe", "/out:" + package] + (["/current"] if tree.files else [])

    def export():
        if source.host_path(package).exists():
            source.host_path(package).unlink()
        return memrun(source, "export", *export_args)

    export()
    runnable = put_package(source, package, target, link=True)

    # The installer, made from the package itself, so that it holds the very bytes the import writes.
    nsis_work = harness.build_path("bench", "nsis-%d" % tree.files)
    installer = WORK + "\\setup.exe"
    if target.host_path(installer).exists():
        target.host_path(installer).unlink()
    entries, nsis_settings = installerpeer.build_installer(
        source.host_path(package), nsis_work, target.host_path(installer), tgt_folders["config"],
        tgt_folders["sharedsettings"])
    harness._chown_to_test_user(target.host_path(installer))
    profiles = sum(1 for e in entries[1:] if e.is_profile)
    say("  package %.1f MiB, %d entries (%d profile files); installer %.1f MiB" %
        (source.host_path(package).stat().st_size / MIB, len(entries), profiles,
         target.host_path(installer).stat().st_size / MIB))

    commands = {"ours": (runnable, "/s"), "nsis": (installer, "/S")}
    runs = {k: [] for k in ("xcopy", "export", "ours", "ours_again", "nsis", "nsis_again")}
    landed = {}
    for r in range(rounds):
        if tree.files:
            if source.host_path(copy).exists():
                shutil.rmtree(source.host_path(copy))
            runs["xcopy"].append(memrun(source, "xcopy", "xcopy", "/E", "/I", "/Q", "/Y", settings, copy))
            if r == 0 and listing(source.host_path(copy)) != listing(source.host_path(settings)):
                raise SystemExit("xcopy did not copy the whole settings tree")
        if main:
            runs["export"].append(export())
            put_package(source, package, target, link=True)
        # Each goes first in every other round, so that neither always meets what the other left behind.
        for who in (("ours", "nsis") if r % 2 == 0 else ("nsis", "ours")):
            # Our peak memory counts at the main size; elsewhere a run may end before it can be sampled.
            tgt_folders, fresh, again = fresh_and_again(target, tgt_folders, commands[who], name + "-" + who,
                                                        sampled=main and who == "ours")
            runs[who].append(fresh)
            runs[who + "_again"].append(again)
            if r == 0:
                # Both leave the same files in the same places (seen after the second run of each).
                landed[who] = peer_listing(target, tgt_folders, nsis_settings)
                if who == "ours" and tree.files and listing(target.host_path(nsis_settings), "command.info") != \
                        listing(source.host_path(settings), "command.info"):
                    raise SystemExit("the import did not install the whole settings tree")
        if r == 0 and landed["ours"] != landed["nsis"]:
            raise SystemExit("the installer and the import left different files:\n%r\n%r" %
                             (landed["ours"], landed["nsis"]))
        say("  round %d: %s" % (r + 1, ", ".join("%s %.0f ms" % (k.replace("_", " "), v[-1].ms)
                                                for k, v in runs.items() if v)))
    shutil.rmtree(nsis_work, ignore_errors=True)

    # What the flushes cost: one more fresh import, with a log, which says how many flushes the import
    # waited for and how long it stood still for them (notes and copies before each change, the data
    # written before the commit).
    tgt_folders = reset_import_machine(target, tgt_folders)
    disk_log = WORK + "\\disk.log"
    if target.host_path(disk_log).exists():
        target.host_path(disk_log).unlink()
    disk_run = memrun(target, name + "-disk", runnable, "/s", "/log:" + disk_log, sampled=False)
    found = re.search(r"Disk: (\d+) flushes, (\d+) ms", target.host_path(disk_log).read_text("utf-8-sig", "replace")) \
        if target.host_path(disk_log).exists() else None
    disk = (int(found.group(1)), int(found.group(2)), disk_run.ms) if found else None

    row = {"tree": tree, "profiles": profiles, "disk": disk,
           "ours_nsis": paired(runs["ours"], runs["nsis"]),
           "ours_nsis_again": paired(runs["ours_again"], runs["nsis_again"]),
           "ours_xcopy": paired(runs["ours"], runs["xcopy"]) if runs["xcopy"] else None,
           "median_ms": {k: median([m.ms for m in v]) for k, v in runs.items() if v},
           "rounds": rounds}
    results.setdefault("peer", []).append(row)

    if main:
        package_size = source.host_path(package).stat().st_size
        measured = (("xcopy", runs["xcopy"]), ("export", runs["export"]), ("import", runs["ours"]))
        results["slowest"] = {k: max(m.ms for m in v) for k, v in measured}
        # Other work on the machine only ever adds time: the fastest round is the best estimate of
        # each cost, and the medians show how much the rest were disturbed.
        for k, v in measured:
            results[k + "_ms"] = min(m.ms for m in v)
            results[k + "_median_ms"] = median([m.ms for m in v])
        results["xcopy_peak"] = max(m.peak for m in runs["xcopy"])
        results["export_peak"] = max(m.peak for m in runs["export"])
        results["import_peak"] = max(m.peak for m in runs["ours"])
        results["tree"] = (files, total, profiles, package_size)
        results["rounds"] = rounds
        # The smallest a run of the export tool can be under this Wine: its usage text and nothing else.
        results["floor_peak"] = memrun(source, "usage", EXPORT_FOLDER + "\\cfgpack.exe", "/?").peak
    return source, tgt_folders


def measure_big_file(sizes, results):
    say("Memory with a %d MiB file in the package" % (sizes.big // MIB))
    source, src_folders = export_machine("bench-big-export", 3)
    target, dst_folders = import_machine("bench-big-import")
    big = src_folders["settings"] + "Big\\big.bin"
    package = WORK + "\\big.exe"
    landed = dst_folders["sharedsettings"] + "specified settings\\Big\\big.bin"
    try:
        make_big_file(source, big, sizes.big)
        export = memrun(source, "bigexport", EXPORT_FOLDER + "\\cfgpack.exe", "/out:" + package, "/current")
        package_size = source.host_path(package).stat().st_size
        say("  export: %.0f ms, peak %.1f MiB, package %.1f MiB" %
            (export.ms, export.peak / MIB, package_size / MIB))
        runnable = put_package(source, package, target, link=True)
        imported = memrun(target, "bigimport", runnable, "/s")
        if not target.host_path(landed).exists() or target.host_path(landed).stat().st_size != sizes.big:
            raise SystemExit("the import did not install the large file")
        say("  import: %.0f ms, peak %.1f MiB" % (imported.ms, imported.peak / MIB))
    finally:
        # A gigabyte in four places (source, package twice, imported copy): none of it stays.
        for machine, path in ((source, big), (source, package), (target, IMPORT_FOLDER + "\\" + PACKAGE_NAME),
                              (target, landed)):
            host = machine.host_path(path)
            if host.exists():
                host.unlink()
    results["big_export_peak"] = export.peak
    results["big_import_peak"] = imported.peak
    results["big_export_ms"] = export.ms
    results["big_import_ms"] = imported.ms


def measure_library(machine, results):
    say("Configuration merge and a 1 MB settings file")
    merge = machine.run(harness.build_path("bench", "mergebench.exe"), timeout=600)
    if merge.status != 0:
        raise SystemExit("mergebench failed: %r" % merge)
    for line in merge.lines:
        say("  " + line)
        m = re.match(r"merge keys=(\d+) best_ms=([\d.]+) median_ms=([\d.]+) eager_ms=([\d.]+) "
                     r"same_as_eager=(\w+)", line)
        if m:
            results["merge_%s_ms" % m.group(1)] = float(m.group(2))
            results["merge_%s_median_ms" % m.group(1)] = float(m.group(3))
            results["merge_%s_eager_ms" % m.group(1)] = float(m.group(4))
            results["merge_%s_same" % m.group(1)] = m.group(5) == "yes"
    script = machine.run(harness.build_path("bench", "scriptbench.exe"), timeout=600)
    if script.status != 0:
        raise SystemExit("scriptbench failed: %r" % script)
    for line in script.lines:
        say("  " + line)
        m = re.match(r"script bytes=(\d+) lines=(\d+) load_ms=([\d.]+) save_ms=([\d.]+) copy_ms=([\d.]+) "
                     r"ratio=[\d.]+ median_ratio=([\d.]+) round_trip_same=(\w+)", line)
        if m:
            results["script"] = (int(m.group(1)), int(m.group(2)))
            results["script_load_ms"] = float(m.group(3))
            results["script_save_ms"] = float(m.group(4))
            results["copy_file_ms"] = float(m.group(5))
            results["script_median_ratio"] = float(m.group(6))
            results["script_same"] = m.group(7) == "yes"


# --- the table -----------------------------------------------------------------------------------------


def mib(n):
    return "%.1f MiB" % (n / MIB)


def ms(n):
    return "%.0f ms" % n if n >= 100 else "%.2f ms" % n


def verdict(ok):
    return "met" if ok else "missed"


def peer_table(results):
    """Our import against the installer and xcopy, as medians of the per-round ratios."""
    lines = ["| Import of | ours / NSIS | ours / xcopy | Medians: ours, NSIS, xcopy | Rounds | Target | Result |",
             "|---|---|---|---|---|---|---|"]
    for row in results["peer"]:
        t = row["median_ms"]
        what = row["tree"].describe(row["profiles"])
        for again in (False, True):
            suffix = "_again" if again else ""
            ratio = row["ours_nsis" + suffix]
            xcopy = row["ours_xcopy"] if not again and row["ours_xcopy"] is not None else None
            times = [ms(t["ours" + suffix]), ms(t["nsis" + suffix])] + ([ms(t["xcopy"])] if xcopy else [])
            label = what + (" again, over the same tree already installed (a re-deployment: already current)"
                            if again else "")
            # A re-push that finds the PC already current writes nothing: half the installer's re-install.
            target = 0.5 if again else 1.0
            lines.append("| %s | %.2fx | %s | %s | %d | <= %.1fx NSIS | %s |" %
                         (label, ratio, "%.2fx" % xcopy if xcopy else "—", ", ".join(times), row["rounds"],
                          target, verdict(ratio <= target)))
    waits = ["%s: %d flushes, %d ms of %.0f ms" % (row["tree"].describe(row["profiles"]), *row["disk"])
             for row in results["peer"] if row.get("disk")]
    if waits:
        lines += ["", "What the flushes cost (one more fresh import with a log, which says how long it stood still "
                  "for the disk: notes and copies before each change, the data of every file it wrote, flushed "
                  "together before the commit): " + "; ".join(waits) + "."]
    return lines


def table(results, sizes, elapsed):
    files, total, profiles, package_size = results["tree"]
    rows = []

    def ratio_row(what, value, base, base_what, limit, fmt=ms):
        ratio = value / base
        rows.append((what, fmt(value), "%s (%s)" % (fmt(base), base_what), "%.2fx" % ratio,
                     "<= %gx" % limit, verdict(ratio <= limit)))

    def memory_row(what, value, limit=32 * MIB):
        rows.append((what, mib(value), "%s (xcopy)" % mib(results["xcopy_peak"]),
                     "%.2fx" % (value / results["xcopy_peak"]), "< %s" % mib(limit), verdict(value < limit)))

    ratio_row("Export `cfgpack.exe /out:... /current`", results["export_ms"], results["xcopy_ms"], "xcopy", 0.6)
    ratio_row("Silent import of that package (`/s`)", results["import_ms"], results["xcopy_ms"], "xcopy", 1.5)
    memory_row("Peak working set, export (%.0f MiB tree)" % (total / MIB), results["export_peak"])
    memory_row("Peak working set, import (%.0f MiB tree)" % (total / MIB), results["import_peak"])
    memory_row("Peak working set, export (%d MiB file)" % (sizes.big // MIB), results["big_export_peak"])
    memory_row("Peak working set, import (%d MiB file)" % (sizes.big // MIB), results["big_import_peak"])
    ratio_row("Configuration merge, 1,000 keys", results["merge_1000_ms"], results["merge_100_ms"], "100 keys", 12)
    same = results["merge_100_same"] and results["merge_1000_same"]
    rows.append(("Merged file equals the one saved after every key", "yes" if same else "no", "-", "-", "yes",
                 verdict(same)))
    load_save = results["script_load_ms"] + results["script_save_ms"]
    ratio_row("Load + save of a %d KiB settings file" % (results["script"][0] // 1024), load_save,
              results["copy_file_ms"], "CopyFileW", 10)

    header = ("Measurement", "Value", "Baseline", "Ratio", "Target", "Result")
    lines = peer_table(results) + [
        "",
        "Run of %s on %s (%d cores, %.0f GiB), %s; %s file contents; %.0f s in all." %
        (datetime.date.today().isoformat(), platform.node() or "this machine", os.cpu_count() or 0,
         os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / (1 << 30), wine_version(),
         "random (incompressible)" if sizes.random else "patterned", elapsed),
        "Import against the installer: NSIS %s, uncompressed (SetCompress off), made from the package's own "
        "entries and writing each where the import writes it (configuration file, settings folder, profile "
        "folder; the profile order file only when there is none), run with /S; ours is the self-running package "
        "with /s. Each round runs both on the same machine, fresh (without the imported settings) and again over "
        "the tree just installed, which goes first alternating; xcopy copies the export's settings tree on the "
        "exporting machine in the same round. Ratios are medians of the per-round ratios." % nsis_version(),
        "",
    ]
    lines += ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    notes = [
        "",
        "The table above, at %s: %d rounds; times are the best round's." %
        (sizes.main.describe(profiles), results["rounds"]),
        "Settings tree: %d files, %.1f MiB (one of %d MiB); %d profile files; package %.1f MiB." %
        (files, total / MIB, sizes.main.largest // MIB, profiles, package_size / MIB),
        "Times are wall times inside Wine, from CreateProcessW to the end of the process (memrun.exe). "
        "Medians of the rounds: xcopy %s, export %s, import %s (ratios %.2fx and %.2fx); slowest: %s. "
        "Load average %.1f at the start, %.1f at the end: other work on the machine slows some rounds." %
        (ms(results["xcopy_median_ms"]), ms(results["export_median_ms"]), ms(results["import_median_ms"]),
         results["export_median_ms"] / results["xcopy_median_ms"],
         results["import_median_ms"] / results["xcopy_median_ms"],
         ", ".join("%s %s" % (name, ms(t)) for name, t in results["slowest"].items()),
         results["load"][0], results["load"][1]),
        "Peak working set: the larger of Wine's peak counter and the largest of samples every 5 ms; "
        "an export tool that only prints its usage peaks at %s under this Wine." % mib(results["floor_peak"]),
        "Merge: the import's own configuration merge, best of 7: %s (100 keys) and %s (1,000 keys), medians "
        "%s and %s; saving after every key instead takes %s and %s." %
        (ms(results["merge_100_ms"]), ms(results["merge_1000_ms"]), ms(results["merge_100_median_ms"]),
         ms(results["merge_1000_median_ms"]), ms(results["merge_100_eager_ms"]),
         ms(results["merge_1000_eager_ms"])),
        "Settings file, best of 7: %d lines; load %s, save %s, CopyFileW %s (ratio of the medians %.1fx); "
        "saved bytes equal the loaded ones: %s." %
        (results["script"][1], ms(results["script_load_ms"]), ms(results["script_save_ms"]),
         ms(results["copy_file_ms"]), results["script_median_ratio"], "yes" if results["script_same"] else "no"),
        "The %d MiB runs: export %s, import %s." % (sizes.big // MIB, ms(results["big_export_ms"]),
                                                    ms(results["big_import_ms"])),
    ]
    return "\n".join(lines + notes) + "\n"


def nsis_version():
    try:
        return subprocess.run(["makensis", "-VERSION"], capture_output=True, text=True, timeout=30).stdout.strip()
    except OSError:
        return "makensis"


def wine_version():
    try:
        return subprocess.run(["wine", "--version"], capture_output=True, text=True, timeout=30).stdout.strip()
    except OSError:
        return "Wine"


def main():
    global harness, installerpeer
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--wine-root", required=True)
    parser.add_argument("--repetitions", type=int, default=int(os.environ.get("BENCH_ROUNDS", "0")),
                        help="rounds at every size (default: the environment's BENCH_ROUNDS, else 7 to 3 by size)")
    parser.add_argument("--small", action="store_true", help="a tenth of the sizes, for a quick trial")
    parser.add_argument("--random-contents", action="store_true", help="random, incompressible file contents")
    parser.add_argument("--keep", action="store_true", help="keep the machines (Wine prefixes) afterwards")
    options = parser.parse_args()
    source = pathlib.Path(options.source).resolve()
    build = pathlib.Path(options.build).resolve()
    sys.path.insert(0, str(source / "tests" / "programs"))
    sys.path.insert(0, str(source / "bench"))
    import harness as loaded  # noqa: E402  (lives with the program tests)
    import installerpeer as peer  # noqa: E402

    harness, installerpeer = loaded, peer
    harness.Context.build = build
    harness.Context.source = source
    harness.Context.wine_root = pathlib.Path(options.wine_root).resolve()
    harness.Context.wine_root.mkdir(parents=True, exist_ok=True)
    for program in ("memrun.exe", "benchinstall.exe", "mergebench.exe", "scriptbench.exe"):
        if not harness.build_path("bench", program).exists():
            raise SystemExit("%s is missing: build first (scripts/build.sh)" % program)
    if shutil.which("makensis") is None:
        raise SystemExit("makensis is missing: run scripts/setup.sh (it installs nsis)")

    sizes = Sizes(options.small, options.random_contents)
    results = {}
    started = time.monotonic()
    load_at_start = os.getloadavg()[0]
    try:
        target, folders = import_machine("bench-import")
        for tree in sizes.trees:
            source, folders = measure_size(tree, sizes, options.repetitions or sizes.rounds[tree.files], target,
                                           folders, results, main=tree is sizes.main)
            if not options.keep:
                # Up to gigabytes of settings, packages and copies: gone once the size is measured.
                source.shutdown()
                harness._machines.remove(source)
                shutil.rmtree(source.prefix, ignore_errors=True)
        measure_library(target, results)
        measure_big_file(sizes, results)
    finally:
        try:
            for machine in harness._machines:
                machine.shutdown()
        finally:
            harness._stop_screen()
        if not options.keep:
            # Gigabytes of packages and copies: nothing of them stays in the build folder.
            for machine in harness._machines:
                shutil.rmtree(machine.prefix, ignore_errors=True)

    results["load"] = (load_at_start, os.getloadavg()[0])
    text = table(results, sizes, time.monotonic() - started)
    out = build / "bench" / "results.md"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text)
    say()
    say(text.rstrip())
    say()
    say("Written to %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
