"""A full disk under the import and the export: the settings, the profiles, the shared configuration
and the import's journal live on a small volume of their own (drive D:, the machine's folders
redirected there as an administrator can redirect them), which the test fills to leave a little room,
more at every run, until the import fits. Every run that did not fit fails, says why in its log, and
leaves the volume as it was; the first that fits imports everything."""

import os
import unittest

import harness
from hardening_test import mkinstall
from import_program_test import PACKAGE, PROGRAM_FOLDER, package, typical_entries

PAGE = 4096  # the volume counts its room in pages
VOLUME_SIZE = 16 << 20
LOG = "C:\\Logs\\fulldisk.log"
EXPORT_FAILED = "Could not export the file to the requested location."
FILLER = "filler"  # on the volume's root, outside everything the programs look at
DISK_FULL = ("Disk full.", "There is not enough space on the disk.")  # Wine's text, Windows' text
REDIRECTED = [
    ("HKCU", "Local AppData", "D:\\users\\cfgtest\\AppData\\Local"),  # the button settings
    ("HKLM", "Common AppData", "D:\\ProgramData"),  # the profiles, and the import's journal
    ("HKLM", "Common Documents", "D:\\users\\Public\\Documents"),  # the shared configuration
]
LARGE = bytes((i * 131 + i // 977) & 0xFF for i in range(192 * 1024))


class FullDiskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.volume = harness.mount_volume("fulldisk-volume", VOLUME_SIZE)
        cls.machine = harness.Machine("fulldisk")
        try:
            cls.machine.add_drive_d(cls.volume, REDIRECTED)
            cls.places = mkinstall(cls.machine)
            for place in ("settings", "profiles", "config"):
                if not cls.places[place].upper().startswith("D:\\"):
                    raise RuntimeError("the %s did not move to the small volume: %r" % (place, cls.places))
            exporttool = harness.build_path("exporttool")
            cls.machine.write_file(PROGRAM_FOLDER + "cfgpack.exe", exporttool / "cfgpack.exe")
            cls.machine.write_file(PROGRAM_FOLDER + "cfgunpack.dll", exporttool / "cfgunpack.dll")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "machine"):
            cls.machine.shutdown()
        harness.unmount_volume(cls.volume)

    # --- helpers ---------------------------------------------------------------------------------------

    def volume_state(self):
        state = harness.tree(self.volume)
        state.pop(FILLER, None)
        return state

    def leave_room(self, room):
        """Fills the volume until `room` bytes (whole pages) are left; the filler goes at the end of the test."""
        filler = self.volume / FILLER
        filler.unlink(missing_ok=True)
        self.addCleanup(filler.unlink, missing_ok=True)
        stat = os.statvfs(self.volume)
        size = stat.f_bavail * stat.f_frsize - room
        self.assertGreaterEqual(size, 0, "the volume is too small for the test")
        with open(filler, "wb") as f:
            if size:
                os.posix_fallocate(f.fileno(), 0, size)
        stat = os.statvfs(self.volume)
        self.assertEqual(room, stat.f_bavail * stat.f_frsize)

    def log_lines(self):
        host = self.machine.host_path(LOG)
        lines = host.read_text(encoding="utf-8-sig").splitlines() if host.exists() else []
        host.unlink(missing_ok=True)
        return [line.split("\t", 1)[-1] for line in lines]

    # --- the export ------------------------------------------------------------------------------------

    def test_an_export_that_does_not_fit_keeps_the_good_package_and_nothing_beside_it(self):
        out, folder = "D:\\Out\\pkg.exe", self.volume / "Out"
        first = self.machine.run(PROGRAM_FOLDER + "cfgpack.exe", "/out:" + out, "/current")
        self.assertEqual(0, first.status, first)
        good = harness.tree(folder)
        pages = (folder / "pkg.exe").stat().st_size // PAGE
        for room in (0, PAGE, pages // 2 * PAGE, (pages - 1) * PAGE):
            with self.subTest(room=room):
                self.leave_room(room)
                result = self.machine.run(PROGRAM_FOLDER + "cfgpack.exe", "/out:" + out, "/current")
                self.assertEqual(1, result.status, result)
                self.assertIn(EXPORT_FAILED, result.stderr)
                self.assertEqual(good, harness.tree(folder))

    # --- the import ------------------------------------------------------------------------------------

    def test_an_import_that_does_not_fit_changes_nothing_and_the_first_that_fits_imports_all(self):
        entries = typical_entries() + [("Button02\\", "large.bin", LARGE)]
        self.machine.write_file(PACKAGE, harness.build_path("importtool", "cfgunpack.dll").read_bytes() +
                                package(entries))
        before = self.volume_state()
        # Each page of room more lets the import get a step further: its journal, the copies it keeps,
        # the configuration, each file, the profiles and their order file.
        rooms = [PAGE * n for n in range(0, 24)] + [PAGE * n for n in range(24, 160, 8)]
        failed, steps = 0, set()
        for room in rooms:
            with self.subTest(room=room):
                self.leave_room(room)
                result = self.machine.run(PACKAGE, "/q", "/log:" + LOG)
                log = self.log_lines()
                if result.status == 0:
                    break
                failed += 1
                self.assertEqual(1, result.status, (result, log))
                self.assertIn("Outcome: the import failed; everything it had changed was put back, exit status 1",
                              log)
                # The log says which step failed, and that the disk was full.
                failure = [line for line in log if line.startswith("Could not ")]
                self.assertTrue(failure, log)
                self.assertTrue(failure[0].endswith(DISK_FULL), "\n".join(log))
                steps.add(failure[-1].split(" D:\\")[0])
                self.assertEqual(before, self.volume_state())  # the journal is gone too
        else:
            self.fail("the import did not fit in %d bytes" % rooms[-1])
        self.assertGreater(failed, 10)
        self.assertLessEqual(
            {"Could not merge the configuration into", "Could not write", "Could not install the profile"}, steps)
        after = self.volume_state()
        large = [path for path in after if path.lower().endswith("/button02/large.bin")]
        self.assertEqual(1, len(large), sorted(after))
        self.assertEqual(LARGE, (self.volume / large[0]).read_bytes())
        self.assertFalse([path for path in after if "cfgunpack" in path.lower()], "the journal stayed")


if __name__ == "__main__":
    harness.main()
