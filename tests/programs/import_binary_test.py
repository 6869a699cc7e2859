"""The built cfgunpack.dll as a file: a 32-bit GUI executable that imports system DLLs only, asks for
administrator rights, is DPI-aware, carries its icon and dialogs, and exports five functions at
ordinals 1 to 5."""

import re
import struct
import subprocess
import unittest

import harness

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll", "shell32.dll",
               "ole32.dll", "rpcrt4.dll", "advapi32.dll", "msvcrt.dll", "version.dll"}
EXPORTS = ["GetItemID_APPDATA", "GetItemID_DESKTOPDIRECTORY", "GetItemID_LOCAL_APPDATA", "GetItemID_PERSONAL",
           "GetItemID_PROFILE"]
RT_ICON_GROUP, RT_DIALOG, RT_MANIFEST = 14, 5, 24


def resources(image):
    """{(type, id): bytes} of a PE image's resources (numeric types and ids only)."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    rsrc_rva = struct.unpack_from("<I", image, optional + 96 + 8 * 2)[0]  # data directory 2: resources
    table = optional + optional_size
    for i in range(sections):
        va, raw_size, raw = struct.unpack_from("<III", image, table + 40 * i + 12)
        if va <= rsrc_rva < va + raw_size:
            base = raw + (rsrc_rva - va)
            delta = va - raw
            break
    else:
        return {}

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", image, base + offset + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", image, base + offset + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, type_dir in entries(0):
        for res_id, res_dir in entries(type_dir & 0x7FFFFFFF):
            for _, data in entries(res_dir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", image, base + data)
                found[(type_id, res_id)] = image[rva - delta:rva - delta + size]
    return found


class ImportBinaryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.path = harness.build_path("importtool", "cfgunpack.dll")
        cls.image = cls.path.read_bytes()
        cls.headers = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(cls.path)], check=True,
                                     stdout=subprocess.PIPE, text=True).stdout

    def test_is_a_32_bit_gui_executable(self):
        self.assertIn("Magic\t\t\t010b\t(PE32)", self.headers)
        self.assertRegex(self.headers, r"Subsystem\s+00000002\s+\(Windows GUI\)")
        characteristics = struct.unpack_from("<H", self.image, struct.unpack_from("<I", self.image, 0x3C)[0] + 22)[0]
        self.assertFalse(characteristics & 0x2000, "marked as a DLL")
        self.assertTrue(characteristics & 0x0002, "not marked executable")

    def test_imports_only_system_dlls(self):
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", self.headers)}
        self.assertTrue(imported)
        self.assertLessEqual(imported, SYSTEM_DLLS)

    def test_exports_the_five_functions_at_ordinals_1_to_5(self):
        self.assertIn("Ordinal Base 1", self.headers)
        names = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\t\[.*\n)+)", self.headers).group(1)
        self.assertEqual(["[   %d] %s" % (i, n) for i, n in enumerate(EXPORTS)],
                         [line.strip() for line in names.splitlines()])
        # Each name's number is its index into the address table; with base 1, index i is ordinal i + 1.
        ordinals = re.findall(r"\[\s*(\d)\] \+base\[\s*(\d)\]", self.headers)
        self.assertEqual([(str(i), str(i + 1)) for i in range(5)], ordinals)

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
