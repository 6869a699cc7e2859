#!/usr/bin/env python3
"""Draws the programs' icons at build time, so that no binary image is kept in the sources.

Usage: makeicon.py export|import OUT.ico
export: a blue box with a white arrow leaving it (settings going out);
import: a blue tile with a white arrow into a tray (settings coming in).
"""
import struct
import sys


def export_pixel(u, v):
    """RGBA of a point of the export icon, on a 32-unit grid."""
    if not (2 <= u < 30 and 2 <= v < 30):
        return (0, 0, 0, 0)
    shaft = 13 <= u < 19 and 12 <= v < 25
    head = 4 <= v < 13 and abs(u - 16) <= (v - 4) + 0.5
    if shaft or head:
        return (255, 255, 255, 255)
    if u < 3.5 or u >= 28.5 or v < 3.5 or v >= 28.5:
        return (40, 70, 140, 255)
    shade = int(150 + 60 * (1 - v / 32.0))
    return (60, shade - 40, min(shade + 40, 255), 255)


def import_pixel(u, v):
    """RGBA of a point of the import icon, on a 32-unit grid."""
    inside = 1 <= u < 31 and 1 <= v < 31
    corner = min(u - 1, 30 - u) < 3 and min(v - 1, 30 - v) < 3
    if not inside or (corner and (min(u - 1, 30 - u) + min(v - 1, 30 - v)) < 2.5):
        return (0, 0, 0, 0)
    shaft = 13 <= u < 19 and 5 <= v < 15
    head = 15 <= v < 22 and abs(u - 16) < (22 - v) + 0.5
    tray = (22 <= v < 26 and 6 <= u < 26) or (17 <= v < 26 and (6 <= u < 9 or 23 <= u < 26))
    if shaft or head or tray:
        return (255, 255, 255, 255)
    return (30, 110, 190, 255)


def image(pixel, size):
    """One icon image: a 32-bit bitmap (bottom-up, BGRA) and its transparency mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours, mask = b"", b""
    mask_row = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(size):
            r, g, b, a = pixel(x * 32.0 / size, y * 32.0 / size)
            colours += struct.pack("BBBB", b, g, r, a)
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colours + mask


def icon(pixel, sizes):
    images = [image(pixel, s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return data + b"".join(images)


if __name__ == "__main__":
    pictures = {"export": (export_pixel, [16, 32]), "import": (import_pixel, [16, 32, 48])}
    if len(sys.argv) != 3 or sys.argv[1] not in pictures:
        sys.exit(__doc__)
    pixel, sizes = pictures[sys.argv[1]]
    with open(sys.argv[2], "wb") as f:
        f.write(icon(pixel, sizes))
