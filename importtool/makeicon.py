#!/usr/bin/env python3
"""Writes the import program's icon: a blue tile with a white arrow into a tray."""
import struct
import sys


def pixel(x, y, size):
    """BGRA colour of one pixel; coordinates from the top left, scaled to a 32-pixel grid."""
    u, v = x * 32.0 / size, y * 32.0 / size
    inside = 1 <= u < 31 and 1 <= v < 31
    corner = min(u - 1, 30 - u) < 3 and min(v - 1, 30 - v) < 3
    if not inside or (corner and (min(u - 1, 30 - u) + min(v - 1, 30 - v)) < 2.5):
        return (0, 0, 0, 0)
    shaft = 13 <= u < 19 and 5 <= v < 15
    head = 15 <= v < 22 and abs(u - 16) < (22 - v) + 0.5
    tray = (22 <= v < 26 and 6 <= u < 26) or (17 <= v < 26 and (6 <= u < 9 or 23 <= u < 26))
    if shaft or head or tray:
        return (255, 255, 255, 255)
    return (190, 110, 30, 255)


def image(size):
    rows = []
    for y in reversed(range(size)):  # bottom-up, as in a bitmap
        rows.append(b"".join(bytes(pixel(x, y, size)) for x in range(size)))
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + b"\0" * (mask_row * size)


def icon(sizes):
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(icon([16, 32, 48]))
