"""The built cfgunpack.dll as a file: a 32-bit GUI executable that imports system DLLs only, asks for
administrator rights, is DPI-aware, carries its icon and dialogs, and exports five functions at
ordinals 1 to 5."""

import struct
import unittest

import harness
import peimage
from peimage import RT_DIALOG, RT_ICON_GROUP, RT_MANIFEST, resources

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll", "shell32.dll",
               "ole32.dll", "rpcrt4.dll", "advapi32.dll", "msvcrt.dll", "version.dll", "ntdll.dll"}
EXPORTS = ["GetItemID_APPDATA", "GetItemID_DESKTOPDIRECTORY", "GetItemID_LOCAL_APPDATA", "GetItemID_PERSONAL",
           "GetItemID_PROFILE"]


class ImportBinaryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.path = harness.build_path("importtool", "cfgunpack.dll")
        cls.image = cls.path.read_bytes()
        cls.headers = peimage.headers(cls.path)

    def test_is_a_32_bit_gui_executable(self):
        self.assertIn("Magic\t\t\t010b\t(PE32)", self.headers)
        self.assertRegex(self.headers, r"Subsystem\s+00000002\s+\(Windows GUI\)")
        characteristics = peimage.file_characteristics(self.image)
        self.assertFalse(characteristics & 0x2000, "marked as a DLL")
        self.assertTrue(characteristics & 0x0002, "not marked executable")

    def test_imports_only_system_dlls(self):
        imported = peimage.imported_dlls(self.headers)
        self.assertTrue(imported)
        self.assertLessEqual(imported, SYSTEM_DLLS)
        # A silent run shows no window: the common controls and dialogs load when a window needs
        # them, not with every start (under Wine they cost some 50 ms of it).
        self.assertFalse(imported & {"comctl32.dll", "comdlg32.dll"}, imported)

    def test_exports_the_five_functions_at_ordinals_1_to_5(self):
        self.assertEqual([(i + 1, name) for i, name in enumerate(EXPORTS)], peimage.exports(self.headers))

    def test_manifest_asks_for_administrator_rights_and_dpi_awareness(self):
        found = resources(self.image)
        manifest = found[(RT_MANIFEST, 1)].decode("utf-8")
        self.assertRegex(manifest, r'<requestedExecutionLevel\s+level="requireAdministrator"')
        self.assertRegex(manifest, r"<dpiAware[^>]*>\s*true\s*</dpiAware>")

    def test_carries_icon_102_and_dialogs_101_and_103(self):
        found = resources(self.image)
        for key in ((RT_ICON_GROUP, 102), (RT_DIALOG, 101), (RT_DIALOG, 103)):
            self.assertIn(key, found)
        question = found[(RT_DIALOG, 101)]
        self.assertIn("Import Settings".encode("utf-16-le"), question)
        self.assertIn("Are you sure you want to import the 'Onepress' button settings?".encode("utf-16-le"),
                      question)
        self.assertIn("Extracting...".encode("utf-16-le"), found[(RT_DIALOG, 103)])
        # Extended templates: item count at 16, then x, y, width, height in dialog units.
        for key, items, size in (((RT_DIALOG, 101), 3, (301, 60)), ((RT_DIALOG, 103), 2, (231, 54))):
            template = found[key]
            self.assertEqual((1, 0xFFFF), struct.unpack_from("<HH", template, 0))
            self.assertEqual(items, struct.unpack_from("<H", template, 16)[0])
            self.assertEqual(size, struct.unpack_from("<hh", template, 22))
        # The progress dialog is a pop-up without caption that is hidden when created.
        style = struct.unpack_from("<I", found[(RT_DIALOG, 103)], 12)[0]
        self.assertEqual(0x80000000, style & 0x80000000)  # WS_POPUP
        self.assertEqual(0, style & (0x10000000 | 0x00C00000))  # WS_VISIBLE, WS_CAPTION


if __name__ == "__main__":
    harness.main()
