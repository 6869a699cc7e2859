"""The import program under Wine against what users' machines throw at it: self-running packages made
to break it (from the generated hostile set), packages signed after they were written, and DLLs planted
beside a package in the folder it is started from."""

import contextlib
import os
import pathlib
import struct
import subprocess
import tempfile
import unittest

import harness
from import_program_test import CAPTION, DAMAGED, PACKAGE, PROGRAM_FOLDER, QUESTION, WATCHED

# A dozen of the generated cases (tests/importtool/hostilepackages.cpp), chosen beside what the import
# program test covers already: cuts inside an entry and inside the trailer, package sizes at their
# limits (the plain package's length plus one lies inside a self-running file), a count one too high,
# a model key without its end, sizes and texts that cannot be trusted, and places outside the
# destination or that are no files.
HOSTILE_DOZEN = [
    "truncated-200", "truncated-328", "package-size-107", "package-size-file-length-plus-1",
    "package-size-ffffffff", "entry-count-one-more", "model-key-without-zero", "data-into-the-trailer",
    "name-with-a-zero-inside", "folder-unc", "name-with-a-stream", "name-com1-with-extension",
]
HOSTILE_FOLDER = "C:\\hostile\\"

# Names of system DLLs that a program of this kind, or the system on its behalf, may load by name after
# start. Told to prefer native DLLs, Wine's own DLLs load some from the program's folder whatever the
# program restricts: version, imm32, uxtheme, shlwapi and shcore (and the static imports) at start,
# before any code of the program runs, and msimg32 when a window is drawn. Those cannot tell anything
# about the programs here and are left out.
PLANTED = ["dwmapi", "cryptbase", "cryptsp", "bcrypt", "propsys", "profapi", "userenv", "winmm", "riched20",
           "msctf", "textshaping", "wtsapi32", "secur32", "sspicli", "ntmarta", "oleaut32"]
MARKER = "C:\\users\\Public\\dll-loaded.txt"


def mkinstall(machine, *options):
    """A typical installation of model s220 (settings version 3, configuration program 1.6); its folders."""
    result = machine.run(harness.build_path("tests", "support", "mkinstall.exe"), "s220", PROGRAM_FOLDER,
                         "1.6.0.0", "0", *options)
    if result.status != 0:
        raise AssertionError("mkinstall failed: %r" % result)
    return dict(line.split("=", 1) for line in result.lines)


def import_tool():
    return harness.build_path("importtool", "cfgunpack.dll").read_bytes()


class MachineTest(unittest.TestCase):
    """A test on machines of its own, with the program's message boxes answered as a person would."""

    def machine(self, name):
        machine = harness.Machine("hardening_" + name)
        self.addCleanup(machine.shutdown)
        return machine

    def auto_ok(self, machine, *args):
        result = machine.auto(*args)
        self.assertEqual(0, result.status, result)
        return result

    def answer_box(self, machine, caption, text):
        """Waits for the program's message box, checks its text and presses OK."""
        self.assertEqual([[text]], self.auto_ok(machine, "text", caption, "--class", "#32770").records)
        self.auto_ok(machine, "click", caption, "OK", "--class", "#32770")

    def start(self, machine, windows_path, *args):
        program = machine.start(machine.host_path(windows_path), *args)
        self.addCleanup(program.kill)
        return program


class HostileSelfRunningPackageTest(MachineTest):
    def test_hostile_packages_are_refused_silent_or_not_and_change_nothing(self):
        machine = self.machine("hostile")
        mkinstall(machine)
        written = machine.run(harness.build_path("tests", "importtool", "writehostile.exe"), HOSTILE_FOLDER)
        self.assertEqual(0, written.status, written)
        head = import_tool()
        before = {root: machine.tree(root) for root in WATCHED}
        for name in HOSTILE_DOZEN:
            machine.write_file(PACKAGE, head + machine.read_file(HOSTILE_FOLDER + name + ".dat"))
            for switch in (["/s"], []):
                with self.subTest(case=name, switch=switch):
                    program = self.start(machine, PACKAGE, *switch)
                    self.answer_box(machine, CAPTION, DAMAGED)
                    self.assertEqual(2, program.wait(60).status)
                    self.assertEqual(before, {root: machine.tree(root) for root in WATCHED})


def security_directory(image):
    """(file offset, size) of a PE32 image's certificate table (data directory 4)."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x10B:
        raise AssertionError("not a PE32 image")
    return struct.unpack_from("<II", image, optional + 96 + 8 * 4)


class SignedPackageTest(MachineTest):
    def test_a_package_signed_after_it_was_written_still_imports(self):
        source, target = self.machine("signed_source"), self.machine("signed_target")
        mkinstall(source)
        folders = mkinstall(target, "--no-profiles")
        for name, parts in (("cfgpack.exe", ("exporttool", "cfgpack.exe")),
                            ("cfgunpack.dll", ("importtool", "cfgunpack.dll"))):
            source.write_file(PROGRAM_FOLDER + name, harness.build_path(*parts))
        exported = source.run(source.host_path(PROGRAM_FOLDER + "cfgpack.exe"), "/out:" + PACKAGE, "/current")
        self.assertEqual(0, exported.status, exported)
        unsigned = source.read_file(PACKAGE)

        with tempfile.TemporaryDirectory() as work:
            work = pathlib.Path(work)
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-batch", "-days", "2",
                            "-subj", "/CN=cfgtools test signer", "-keyout", str(work / "key.pem"),
                            "-out", str(work / "cert.pem")], check=True, capture_output=True)
            (work / "package.exe").write_bytes(unsigned)
            subprocess.run(["osslsigncode", "sign", "-certs", str(work / "cert.pem"), "-key", str(work / "key.pem"),
                            "-in", str(work / "package.exe"), "-out", str(work / "signed.exe")],
                           check=True, capture_output=True)
            verified = subprocess.run(["osslsigncode", "verify", "-CAfile", str(work / "cert.pem"),
                                       "-in", str(work / "signed.exe")], capture_output=True, text=True)
            self.assertEqual(0, verified.returncode, verified.stdout + verified.stderr)
            signed = (work / "signed.exe").read_bytes()

        # The certificate table comes after the whole package and ends the file.
        offset, size = security_directory(signed)
        self.assertEqual((0, 0), security_directory(unsigned))
        self.assertGreaterEqual(offset, len(unsigned))
        self.assertEqual(len(signed), offset + size)

        # Signing leaves what names the package as the export printed it.
        digest = exported.lines[-1]
        self.assertRegex(digest, r"^Package SHA-256: [0-9a-f]{64}$")
        target.write_file(PACKAGE, signed)
        checked = target.run(target.host_path(PACKAGE), "/verify", timeout=60)
        self.assertEqual(0, checked.status, checked)
        self.assertEqual(digest, checked.lines[1])
        imported = target.run(target.host_path(PACKAGE), "/s", timeout=60)
        self.assertEqual(0, imported.status, imported)
        for name in ("scan01.profile", "scan02.profile", "scan03.profile"):
            self.assertEqual(source.read_file(folders["profiles"] + name),
                             target.read_file(folders["profiles"] + name))
        self.assertEqual(source.read_file(folders["order"]), target.read_file(folders["order"]))
        self.assertIn(b"Button01", target.read_file(folders["sharedsettings"] + "specified settings\\commands.info"))


@contextlib.contextmanager
def prefer_native(names):
    """Tells Wine, for the programs started meanwhile, to load these DLLs from a file before its own."""
    saved = os.environ.get("WINEDLLOVERRIDES")
    os.environ["WINEDLLOVERRIDES"] = ";".join(["mscoree,mshtml="] + ["%s=n,b" % name for name in names])
    try:
        yield
    finally:
        if saved is None:
            del os.environ["WINEDLLOVERRIDES"]
        else:
            os.environ["WINEDLLOVERRIDES"] = saved


class PlantedDllTest(MachineTest):
    """A self-running package is started from wherever it was saved, often a downloads folder where other
    downloads may have left a DLL named like a system DLL; so is the export tool, from its own folder."""

    def loaded(self, machine):
        marker = machine.host_path(MARKER)
        return marker.read_bytes().decode("utf-16-le").splitlines() if marker.exists() else []

    def test_no_dll_loads_from_the_folder_of_a_package_or_of_the_export_tool(self):
        machine = self.machine("planted")
        mkinstall(machine)
        planted = harness.build_path("tests", "importtool", "planted.dll")
        for name in PLANTED:
            machine.write_file(PROGRAM_FOLDER + name + ".dll", planted)
        self.assertEqual(0, machine.run(harness.build_path("tests", "importtool", "writehostile.exe"),
                                        HOSTILE_FOLDER).status)
        sound = machine.read_file(HOSTILE_FOLDER + "sound.dat")
        machine.write_file(PROGRAM_FOLDER + "OPSettings.exe", import_tool() + sound)
        for name, parts in (("loadbyname.exe", ("tests", "importtool", "loadbyname.exe")),
                            ("cfgpack.exe", ("exporttool", "cfgpack.exe")),
                            ("cfgunpack.dll", ("importtool", "cfgunpack.dll"))):
            machine.write_file(PROGRAM_FOLDER + name, harness.build_path(*parts))

        with prefer_native(PLANTED):
            # The set-up can catch a planted DLL: a program that loads one by name, unrestricted, gets it;
            # after the restriction both programs make at start, it gets the system's.
            loader = machine.host_path(PROGRAM_FOLDER + "loadbyname.exe")
            names = [name + ".dll" for name in PLANTED]
            got = machine.run(loader, *names)
            self.assertEqual(sorted(PROGRAM_FOLDER + name for name in names), sorted(self.loaded(machine)), got)
            machine.host_path(MARKER).unlink()
            got = machine.run(loader, "--system-folder-only", *names)
            self.assertEqual([], self.loaded(machine), got)

            silent = machine.run(machine.host_path(PROGRAM_FOLDER + "OPSettings.exe"), "/s", timeout=60)
            self.assertEqual(0, silent.status, silent)
            self.assertEqual([], self.loaded(machine))

            program = self.start(machine, PROGRAM_FOLDER + "OPSettings.exe")
            self.auto_ok(machine, "click", QUESTION, "Yes")
            self.answer_box(machine, "OPSettings", "Import successful.  ")
            self.assertEqual(0, program.wait(60).status)
            self.assertEqual([], self.loaded(machine))

            exported = machine.run(machine.host_path(PROGRAM_FOLDER + "cfgpack.exe"),
                                   "/out:" + PROGRAM_FOLDER + "out.exe", "/current")
            self.assertEqual(0, exported.status, exported)
            self.assertEqual([], self.loaded(machine))


if __name__ == "__main__":
    harness.main()
