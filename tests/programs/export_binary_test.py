"""The built cfgpack.exe as a file: it exports the five shell-folder functions by name at ordinals 1 to 5, runs
with the rights of whoever starts it, and carries icon 102 and the two dialog templates exactly as designed:
every control's id, rectangle, caption (trailing spaces included), style and the one default button."""

import re
import struct
import unittest

import harness
import peimage
from peimage import (DS_MODALFRAME, DS_SETFONT, WS_BORDER, WS_CAPTION, WS_CHILD, WS_DISABLED, WS_EX_APPWINDOW,
                     WS_EX_TRANSPARENT, WS_GROUP, WS_POPUP, WS_SYSMENU, WS_TABSTOP, WS_THICKFRAME, WS_VISIBLE,
                     WS_VSCROLL)

EXPORTS = [(1, "GetItemID_APPDATA"), (2, "GetItemID_DESKTOPDIRECTORY"), (3, "GetItemID_LOCAL_APPDATA"),
           (4, "GetItemID_PERSONAL"), (5, "GetItemID_PROFILE")]

# Kinds of control: window class and the class's own style bits.
CBS_DROPDOWNLIST, CBS_SORT = 0x3, 0x100
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON = 0x0, 0x1, 0x3, 0x9
SS_LEFT, SS_ETCHEDHORZ = 0x0, 0x10
KINDS = {
    "combo": ("combobox", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL),
    "check": ("button", BS_AUTOCHECKBOX),
    "radio": ("button", BS_AUTORADIOBUTTON),
    "default": ("button", BS_DEFPUSHBUTTON),
    "push": ("button", BS_PUSHBUTTON),
    "text": ("static", SS_LEFT),
    "line": ("static", SS_ETCHEDHORZ),
    "progress": ("msctls_progress32", 0),
}
G, T, OFF, BORDER, TRANSPARENT = WS_GROUP, WS_TABSTOP, WS_DISABLED, WS_BORDER, "transparent"
NO_ID = -1


def button_boxes(first, last, y, width):
    """Button check boxes n = first..last in one row: control 1018 + n, caption n, 24 units apart."""
    return [(1018 + n, "check", str(n), (28 + 24 * (n - first), y, width, 8), (T, OFF)) for n in range(first, last + 1)]


# The export dialog's items in resource order: id, kind, caption, rectangle, style flags.
EXPORT_ITEMS = [
    (1041, "combo", "", (120, 7, 26, 106), (T,)),
    (1011, "check", "Set users' access to button settings", (9, 24, 138, 10), (G, T, TRANSPARENT)),
    (1015, "radio", "Allow users to modify button settings", (20, 39, 145, 10), (G, T, OFF)),
    *button_boxes(1, 9, 67, 16),
    (1016, "radio", "Do not allow users to modify button settings", (20, 95, 161, 10), (T, OFF)),
    (1007, "check", "Change how button settings are maintained", (9, 109, 156, 10), (G, T, TRANSPARENT)),
    (1008, "radio", "All Users share the same settings", (20, 122, 145, 10), (G, T, OFF)),
    (1009, "radio", "Each user has their own settings", (20, 137, 145, 10), (T, OFF)),
    (1043, "check", "Set Fly-By messages display mode ", (9, 154, 156, 10), (G, T)),
    (1044, "radio", "Display progress messages", (20, 168, 121, 10), (OFF,)),
    (1045, "radio", "Suppress progress messages", (20, 182, 121, 10), (OFF,)),
    (1003, "check", "Use my current button settings as the default settings for users", (9, 211, 217, 10),
     (G, T, TRANSPARENT)),
    (1040, "check", "Export the above configuration as a self-running file", (9, 230, 207, 10), (T,)),
    (1004, "default", "Export...", (160, 245, 50, 14), (T,)),
    (2, "push", "Cancel", (215, 245, 50, 14), (T,)),
    (NO_ID, "text", "Buttons:", (23, 53, 28, 8), (G,)),
    (NO_ID, "line", "", (7, 225, 262, 1), ()),
    (1042, "text", "Set number of buttons to enable  ", (9, 9, 110, 10), (G,)),
    (1005, "check", "Display only file naming", (9, 196, 217, 10), (G, T, TRANSPARENT)),
    (1028, "check", "10", (244, 67, 20, 8), (T, OFF)),
    *button_boxes(11, 20, 80, 20),
]

PROGRESS_ITEMS = [
    (1005, "progress", "", (15, 19, 209, 14), (BORDER,)),
    (1006, "text", "Adding...", (14, 7, 142, 8), (G,)),  # a text control opens a group unless told otherwise
]


def expected_item(entry):
    """(id, class, caption, rectangle, style, extended style) of a table row: a visible child window with the
    kind's class bits and the row's flags."""
    item_id, kind, caption, rect, flags = entry
    window_class, style = KINDS[kind]
    style |= WS_CHILD | WS_VISIBLE
    for flag in flags:
        if flag != TRANSPARENT:
            style |= flag
    return item_id, window_class, caption, rect, style, WS_EX_TRANSPARENT if TRANSPARENT in flags else 0


def actual_item(item):
    return item.id, item.kind.lower(), item.caption, item.rect, item.style, item.ex_style


class ExportBinaryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.path = harness.build_path("exporttool", "cfgpack.exe")
        cls.image = cls.path.read_bytes()
        cls.headers = peimage.headers(cls.path)
        cls.resources = peimage.resources(cls.image)

    def test_exports_the_five_functions_by_name_at_ordinals_1_to_5(self):
        self.assertEqual(EXPORTS, peimage.exports(self.headers))

    def test_manifest_runs_it_with_the_rights_of_whoever_starts_it(self):
        manifest = self.resources[(peimage.RT_MANIFEST, 1)].decode("utf-8")
        levels = re.findall(r'<requestedExecutionLevel\s+level="([^"]*)"', manifest)
        self.assertEqual(["asInvoker"], levels)
        self.assertRegex(manifest, r'<requestedExecutionLevel[^>]*uiAccess="false"')

    def test_icon_102_is_a_group_of_images_the_file_carries(self):
        images = peimage.icon_group(self.resources[(peimage.RT_ICON_GROUP, 102)])
        self.assertTrue(images)
        for width, height, bits, icon_id in images:
            data = self.resources.get((peimage.RT_ICON, icon_id))
            self.assertIsNotNone(data, "icon image %d of group 102 is missing" % icon_id)
            # An icon image is a bitmap with a 40-byte header (height doubled for the mask) or a PNG.
            if not data.startswith(b"\x89PNG"):
                self.assertEqual((40, width, 2 * height, bits), struct.unpack_from("<IiixxH", data, 0))

    def test_export_dialog_101(self):
        dialog = peimage.dialog(self.resources[(peimage.RT_DIALOG, 101)])
        self.assertEqual(("Export Settings", (0, 0, 276, 265), ("MS Shell Dlg", 8)),
                         (dialog.caption, dialog.rect, dialog.font))
        self.assertEqual(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, dialog.style)
        self.assertEqual(WS_EX_APPWINDOW, dialog.ex_style)  # a task-bar button of its own
        self.assertEqual([expected_item(e) for e in EXPORT_ITEMS], [actual_item(i) for i in dialog.items])
        defaults = [i.id for i in dialog.items if i.kind.lower() == "button" and i.style & 0xF == BS_DEFPUSHBUTTON]
        self.assertEqual([1004], defaults)

    def test_progress_dialog_103_is_a_hidden_popup_without_caption(self):
        dialog = peimage.dialog(self.resources[(peimage.RT_DIALOG, 103)])
        self.assertEqual(("", (0, 0, 241, 49), ("MS Shell Dlg", 8)), (dialog.caption, dialog.rect, dialog.font))
        self.assertEqual(DS_SETFONT | WS_POPUP | WS_THICKFRAME | WS_SYSMENU, dialog.style)
        self.assertEqual([expected_item(e) for e in PROGRESS_ITEMS], [actual_item(i) for i in dialog.items])


if __name__ == "__main__":
    harness.main()
