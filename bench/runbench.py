#!/usr/bin/env python3
"""The benchmark: export and import of a large installation against Wine's own xcopy of the same
settings tree, the peak memory of both programs (also with a 1 GiB file in the package), the
configuration merge at 100 and 1,000 keys, and loading and saving a 1 MB settings file against a
plain file copy. Every figure is a ratio to a baseline measured in the same run; the targets are
reported, never enforced.

Usage: runbench.py --build BUILD --source SOURCE --wine-root ROOT [--repetitions N] [--small] [--keep]
(five rounds by default; --small takes a tenth of the sizes for a quick trial of the script)
Prints a table at the end and writes it to BUILD/bench/results.md.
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


def say(text=""):
    print(text, flush=True)


class Sizes:
    """What the large installation holds; --small shrinks it for a quick trial of the script."""

    def __init__(self, small):
        scale = 10 if small else 1
        self.files = 2000 // scale  # in the settings folder, the installation's own few included
        self.total = 200 * MIB // scale
        self.largest = 100 * MIB // scale
        self.profiles = 300 // scale
        self.big = (1024 if not small else 64) * MIB  # the single file of the memory runs


# --- measuring ---------------------------------------------------------------------------------------


class Measured:
    def __init__(self, status, ms, peak):
        self.status = status
        self.ms = ms
        self.peak = peak


def memrun(machine, log_name, *command, timeout=900):
    """Runs a command line in the machine under memrun.exe: its exit status, wall time and peak
    working set. The host's dirty pages are written out first, so that no run pays for the one before."""
    os.sync()
    log = WORK + "\\" + log_name + ".log"
    runner = harness.build_path("bench", "memrun.exe")
    done = machine.run(runner, "--log", log, *command, timeout=timeout)
    match = re.search(r"memrun exit=(\d+) wall_ms=([\d.]+) peak_ws=(\d+) samples=(\d+)", done.stdout)
    if done.status != 0 or not match:
        raise SystemExit("memrun could not run %s: %r" % (" ".join(map(str, command)), done))
    if int(match.group(4)) == 0:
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


def fill_settings(machine, settings_folder, sizes):
    """Adds files to the settings folder until it holds sizes.files files and sizes.total bytes, one of
    them sizes.largest bytes; the rest spread over twenty folders, from a few bytes to about 100 KiB."""
    root = machine.host_path(settings_folder)
    present = [p for p in root.rglob("*") if p.is_file()]
    count = sizes.files - len(present) - 1
    remaining = sizes.total - sum(p.stat().st_size for p in present) - sizes.largest
    rng = random.Random(2024)
    weights = [rng.uniform(0.02, 2.0) for _ in range(count)]
    scale = remaining / sum(weights)
    lengths = [max(1, int(w * scale)) for w in weights]
    lengths[-1] += remaining - sum(lengths)
    block = bytes(range(256)) * 4096  # 1 MiB
    for i, length in enumerate(lengths):
        data = (b"file %05d\r\n" % i + block * (length // len(block) + 1))[:length]
        machine.write_file(settings_folder + "Library\\Set%02d\\item%04d.dat" % (i % 20, i), data)
    machine.write_file(settings_folder + "Library\\archive.bin", block * (sizes.largest // MIB))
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


def measure_copy_export_import(sizes, repetitions, results):
    say("Large installation: export, silent import and xcopy of the settings tree")
    source, src_folders = export_machine("bench-export", sizes.profiles)
    files, total = fill_settings(source, src_folders["settings"], sizes)
    profiles = len([p for p in source.host_path(src_folders["profiles"]).rglob("*") if p.is_file()])
    say("  settings folder %s: %d files, %.1f MiB; %d profile files" %
        (src_folders["settings"], files, total / MIB, profiles))
    target, dst_folders = import_machine("bench-import")

    settings = src_folders["settings"].rstrip("\\")
    copy = WORK + "\\copy"
    package = WORK + "\\settings.exe"
    xcopy, export, imported = [], [], []
    for r in range(repetitions):
        if source.host_path(copy).exists():
            shutil.rmtree(source.host_path(copy))
        xcopy.append(memrun(source, "xcopy", "xcopy", "/E", "/I", "/Q", "/Y", settings, copy))
        if r == 0 and listing(source.host_path(copy)) != listing(source.host_path(settings)):
            raise SystemExit("xcopy did not copy the whole settings tree")

        if source.host_path(package).exists():
            source.host_path(package).unlink()
        export.append(memrun(source, "export", EXPORT_FOLDER + "\\cfgpack.exe", "/out:" + package, "/current"))

        dst_folders = reset_import_machine(target, dst_folders)
        runnable = put_package(source, package, target)
        imported.append(memrun(target, "import", runnable, "/s"))
        if r == 0:
            # Everything but the command files (the export notes their original destination in them).
            landed = target.host_path(dst_folders["sharedsettings"] + "specified settings")
            if listing(landed, "command.info") != listing(source.host_path(settings), "command.info"):
                raise SystemExit("the import did not install the whole settings tree")
        say("  round %d: xcopy %.0f ms, export %.0f ms, import %.0f ms" %
            (r + 1, xcopy[-1].ms, export[-1].ms, imported[-1].ms))
    package_size = source.host_path(package).stat().st_size

    results["slowest"] = {name: max(m.ms for m in runs)
                          for name, runs in (("xcopy", xcopy), ("export", export), ("import", imported))}
    # Other work on the machine only ever adds time: the fastest round is the best estimate of
    # each cost, and the medians show how much the rest were disturbed.
    for name, runs in (("xcopy", xcopy), ("export", export), ("import", imported)):
        results[name + "_ms"] = min(m.ms for m in runs)
        results[name + "_median_ms"] = median([m.ms for m in runs])
    results["xcopy_peak"] = max(m.peak for m in xcopy)
    results["export_peak"] = max(m.peak for m in export)
    results["import_peak"] = max(m.peak for m in imported)
    results["tree"] = (files, total, profiles, package_size)
    # The smallest a run of the export tool can be under this Wine: its usage text and nothing else.
    results["floor_peak"] = memrun(source, "usage", EXPORT_FOLDER + "\\cfgpack.exe", "/?").peak
    return [source, target]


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


def table(results, sizes, repetitions, elapsed):
    files, total, profiles, package_size = results["tree"]
    rows = []

    def ratio_row(what, value, base, base_what, limit, fmt=ms):
        ratio = value / base
        rows.append((what, fmt(value), "%s (%s)" % (fmt(base), base_what), "%.2fx" % ratio,
                     "<= %gx" % limit, verdict(ratio <= limit)))

    def memory_row(what, value, limit=32 * MIB):
        rows.append((what, mib(value), "%s (xcopy)" % mib(results["xcopy_peak"]),
                     "%.2fx" % (value / results["xcopy_peak"]), "< %s" % mib(limit), verdict(value < limit)))

    ratio_row("Export `cfgpack.exe /out:... /current`", results["export_ms"], results["xcopy_ms"], "xcopy", 1.3)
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
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    notes = [
        "",
        "Run of %s on %s (%d cores, %.0f GiB), %s; %d rounds; times are the best round's; %.0f s in all." %
        (datetime.date.today().isoformat(), platform.node() or "this machine", os.cpu_count() or 0,
         os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / (1 << 30), wine_version(), repetitions,
         elapsed),
        "Settings tree: %d files, %.1f MiB (one of %d MiB); %d profile files; package %.1f MiB." %
        (files, total / MIB, sizes.largest // MIB, profiles, package_size / MIB),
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


def wine_version():
    try:
        return subprocess.run(["wine", "--version"], capture_output=True, text=True, timeout=30).stdout.strip()
    except OSError:
        return "Wine"


def main():
    global harness
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--wine-root", required=True)
    parser.add_argument("--repetitions", type=int, default=5, help="rounds of xcopy, export and import")
    parser.add_argument("--small", action="store_true", help="a tenth of the sizes, for a quick trial")
    parser.add_argument("--keep", action="store_true", help="keep the machines (Wine prefixes) afterwards")
    options = parser.parse_args()
    source = pathlib.Path(options.source).resolve()
    build = pathlib.Path(options.build).resolve()
    sys.path.insert(0, str(source / "tests" / "programs"))
    import harness as loaded  # noqa: E402  (lives with the program tests)

    harness = loaded
    harness.Context.build = build
    harness.Context.source = source
    harness.Context.wine_root = pathlib.Path(options.wine_root).resolve()
    harness.Context.wine_root.mkdir(parents=True, exist_ok=True)
    for program in ("memrun.exe", "benchinstall.exe", "mergebench.exe", "scriptbench.exe"):
        if not harness.build_path("bench", program).exists():
            raise SystemExit("%s is missing: build first (scripts/build.sh)" % program)

    sizes = Sizes(options.small)
    results = {}
    started = time.monotonic()
    load_at_start = os.getloadavg()[0]
    try:
        machines = measure_copy_export_import(sizes, options.repetitions, results)
        measure_library(machines[0], results)
        measure_big_file(sizes, results)
    finally:
        for machine in harness._machines:
            machine.shutdown()
        harness._stop_screen()
        if not options.keep:
            # Gigabytes of packages and copies: nothing of them stays in the build folder.
            for machine in harness._machines:
                shutil.rmtree(machine.prefix, ignore_errors=True)

    results["load"] = (load_at_start, os.getloadavg()[0])
    text = table(results, sizes, options.repetitions, time.monotonic() - started)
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
