"""A built program as a file: its headers and exports as objdump prints them, and its resources and dialog
templates read from the image, for the tests that check what the build put into cfgpack.exe and cfgunpack.dll."""

import re
import struct
import subprocess

RT_ICON, RT_DIALOG, RT_ICON_GROUP, RT_MANIFEST = 3, 5, 14, 24

# Style bits the tests name.
WS_POPUP, WS_CHILD, WS_VISIBLE, WS_DISABLED = 0x80000000, 0x40000000, 0x10000000, 0x08000000
WS_CAPTION, WS_BORDER, WS_VSCROLL, WS_SYSMENU, WS_THICKFRAME = 0x00C00000, 0x00800000, 0x00200000, 0x00080000, 0x00040000
WS_GROUP, WS_TABSTOP = 0x00020000, 0x00010000
DS_MODALFRAME, DS_SETFONT = 0x80, 0x40
WS_EX_TRANSPARENT, WS_EX_APPWINDOW = 0x20, 0x40000

# Predefined window classes by their ordinal in a template.
_CLASS_ORDINALS = {0x80: "Button", 0x81: "Edit", 0x82: "Static", 0x83: "ListBox", 0x84: "ScrollBar", 0x85: "ComboBox"}


def headers(path):
    """objdump's view of the PE headers, imports and exports."""
    return subprocess.run(["i686-w64-mingw32-objdump", "-p", str(path)], check=True, stdout=subprocess.PIPE,
                          text=True).stdout


def imported_dlls(headers_text):
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers_text)}


def exports(headers_text):
    """[(ordinal, name)] of the exports from objdump's export tables: the named ones in name-table order, then
    any exported by ordinal only, with None as name."""
    base = int(re.search(r"Ordinal Base\s+(\d+)", headers_text).group(1))
    table = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\t\[.*\n)+)", headers_text).group(1)
    # A name's number is its index into the address table, whose entries objdump lists with index + base.
    addresses = {int(i): int(b) for i, b in re.findall(r"\[\s*(\d+)\] \+base\[\s*(\d+)\]", headers_text)}
    result = []
    for index, name in re.findall(r"^\s*\[\s*(\d+)\] (\S+)$", table, re.M):
        index = int(index)
        if addresses.get(index) != index + base:
            raise ValueError("export %s has no address at ordinal %d" % (name, index + base))
        result.append((index + base, name))
    # An address without a name would be an export by ordinal only.
    named = {ordinal for ordinal, _ in result}
    result += [(ordinal, None) for ordinal in sorted(addresses.values()) if ordinal not in named]
    return result


def file_characteristics(image):
    return struct.unpack_from("<H", image, struct.unpack_from("<I", image, 0x3C)[0] + 22)[0]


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


def icon_group(data):
    """[(width, height, bit count, icon resource id)] of a group icon resource."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind) != (0, 1):
        raise ValueError("not a group icon")
    out = []
    for i in range(count):
        width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        out.append((width or 256, height or 256, bits, icon_id))
    return out


class Dialog:
    """An extended dialog template: style, extended style, rectangle, caption, font and items."""

    def __init__(self, style, ex_style, rect, caption, font, items):
        self.style, self.ex_style, self.rect, self.caption, self.font, self.items = (style, ex_style, rect, caption,
                                                                                     font, items)


class Item:
    """One control of a dialog template; id is signed (-1 for a static without an id), kind the class name."""

    def __init__(self, id, kind, caption, rect, style, ex_style):
        self.id, self.kind, self.caption, self.rect, self.style, self.ex_style = (id, kind, caption, rect, style,
                                                                                  ex_style)

    def __repr__(self):
        return "Item(%d, %r, %r, %r, %#x, %#x)" % (self.id, self.kind, self.caption, self.rect, self.style,
                                                    self.ex_style)


def dialog(data):
    """Parses an extended dialog template (the kind DIALOGEX compiles to)."""
    version, signature, _, ex_style, style, count = struct.unpack_from("<HHIIIH", data, 0)
    if (version, signature) != (1, 0xFFFF):
        raise ValueError("not an extended dialog template")
    rect = struct.unpack_from("<hhhh", data, 18)
    pos = 26

    def sz_or_ord(pos):
        first = struct.unpack_from("<H", data, pos)[0]
        if first == 0xFFFF:
            return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
        end = pos
        while struct.unpack_from("<H", data, end)[0] != 0:
            end += 2
        return data[pos:end].decode("utf-16-le"), end + 2

    _, pos = sz_or_ord(pos)  # menu
    _, pos = sz_or_ord(pos)  # window class
    caption, pos = sz_or_ord(pos)
    font = None
    if style & DS_SETFONT:
        points = struct.unpack_from("<H", data, pos)[0]
        face, pos = sz_or_ord(pos + 6)
        font = (face, points)
    items = []
    for _ in range(count):
        pos = (pos + 3) & ~3
        _, item_ex, item_style, x, y, cx, cy, item_id = struct.unpack_from("<IIIhhhhi", data, pos)
        kind, pos = sz_or_ord(pos + 24)
        text, pos = sz_or_ord(pos)
        extra = struct.unpack_from("<H", data, pos)[0]
        pos += 2 + extra
        kind = _CLASS_ORDINALS.get(kind, kind) if isinstance(kind, int) else kind
        items.append(Item(item_id, kind, text, (x, y, cx, cy), item_style, item_ex))
    return Dialog(style, ex_style, rect, caption, font, items)
