"""The journal on another volume than what the import changes: the common application data folder (the
profiles, and the import's journal) redirected to a volume of its own (drive D:, a small tmpfs), the shared
settings staying on C:. What the import moves aside from C: cannot be renamed into the journal: it is copied
there whole, noted as a copy, and only then removed, and putting back copies it the other way. An import
ended after any of its changes is put back byte for byte by the next one."""

import shutil
import subprocess
import unittest

import harness
from hardening_test import mkinstall
from import_program_test import newer_profile, package, script, typical_entries

FIRST, CHANGES, OLDER = "C:\\packages\\first.dat", "C:\\packages\\changes.dat", "C:\\packages\\older.dat"
PROFILES = "vsc_norvik\\vsc_s220\\profiles\\"


def entries(changed):
    """Without an identifier, so that the merged configuration is the same at every import. The changed
    set replaces and removes files on both volumes: settings files (C:), a same-named profile (D:)."""
    listed = typical_entries()
    listed[0] = ("", "Config.dat", script("[Button Settings]", "Shared = 0", "[Buttons]", "Number = 9"))
    if changed:
        listed[2] = ("Button01\\", "command.info", script("[General]", "Version = 3", "Changed = yes"))
        listed.append(("Button02\\", "command.info", script("[General]", "Version = 3")))
        listed.append((PROFILES, "mine02.profile", newer_profile("Color Document")))
    return listed


class AcrossVolumesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.volume = harness.mount_volume("second-volume", 64 << 20)
        cls.machine = harness.Machine("acrossvolumes")
        try:
            cls.machine.add_drive_d(cls.volume, [("HKLM", "Common AppData", "D:\\ProgramData")])
            cls.places = mkinstall(cls.machine)
            if not cls.places["profiles"].upper().startswith("D:\\") or not cls.places["config"].upper().startswith(
                    "C:\\"):
                raise RuntimeError("the folders are not on the volumes the test needs: %r" % cls.places)
            cls.machine.write_file(FIRST, package(entries(False)))
            cls.machine.write_file(CHANGES, package(entries(True)))
            cls.machine.write_file(OLDER, package(entries(False), version=2))
            # Imported once; then a file the next package lacks.
            if cls.import_ended(FIRST, 100000) != 0:
                raise RuntimeError("the first import failed")
            cls.machine.write_file(cls.places["sharedsettings"] + "specified settings\\Button05\\old.txt", b"old")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "machine"):
            cls.machine.shutdown()
        harness.unmount_volume(cls.volume)

    @classmethod
    def import_ended(cls, package_path, k):
        """The import program's procedure on a package, in a process of its own, ended right after its k-th
        change (status 99); otherwise the import's own status."""
        killimport = harness.build_path("tests", "importtool", "killimport.exe")
        return cls.machine.run(killimport, package_path, str(k)).status

    def roots(self):
        return [self.machine.host_path("C:\\users\\Public"), self.volume]

    def state(self):
        return [harness.tree(root) for root in self.roots()]

    def keep(self):
        kept = harness.Context.wine_root / "acrossvolumes-kept"
        shutil.rmtree(kept, ignore_errors=True)
        kept.mkdir()
        for n, root in enumerate(self.roots()):
            subprocess.run(["cp", "-a", str(root), str(kept / str(n))], check=True)
        return kept

    def bring_back(self, kept):
        """The machine as it was kept, copied back from the host (not by the program under test)."""
        for n, root in enumerate(self.roots()):
            for entry in list(root.iterdir()):
                if entry.is_dir() and not entry.is_symlink():
                    shutil.rmtree(entry)
                else:
                    entry.unlink()
            subprocess.run(["cp", "-a", str(kept / str(n)) + "/.", str(root)], check=True)

    def test_an_import_ended_after_any_change_is_put_back_across_volumes(self):
        before, kept = self.state(), self.keep()
        self.assertEqual(0, self.import_ended(CHANGES, 100000))
        after = self.state()
        self.assertNotEqual(before, after)
        k = 1
        while True:
            self.bring_back(kept)
            self.assertEqual(before, self.state())
            status = self.import_ended(CHANGES, k)
            if status != 99:
                self.assertEqual(0, status)  # past its last change: complete
                self.assertEqual(after, self.state())
                break
            with self.subTest(k=k):
                self.assertNotEqual(before, self.state())
                # The older package is refused once the ended import is put back: nothing else changes.
                self.assertNotEqual(0, self.import_ended(OLDER, 100000))
                self.assertEqual(before, self.state())
            k += 1
        self.assertGreater(k, 5)


if __name__ == "__main__":
    harness.main()
