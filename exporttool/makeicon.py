#!/usr/bin/env python3
"""Writes the program icon of cfgpack.exe: a blue box with a white arrow leaving it
(settings going out), at 16 and 32 pixels, 32-bit colour with alpha."""
import struct
import sys


def pixel(x, y, size):
    # Work on a 32-unit grid whatever the size, so both images show the same picture.
    u, v = x * 32.0 / size, y * 32.0 / size
    inside = 2 <= u < 30 and 2 <= v < 30
    if not inside:
        return (0, 0, 0, 0)
    border = u < 3.5 or u >= 28.5 or v < 3.5 or v >= 28.5
    # An arrow pointing up and out of the box: shaft and head.
    shaft = 13 <= u < 19 and 12 <= v < 25
    head = v >= 4 and v < 13 and abs(u - 16) <= (v - 4) * 1.0 + 0.5
    if shaft or head:
        return (255, 255, 255, 255)
    if border:
        return (40, 70, 140, 255)
    shade = int(150 + 60 * (1 - v / 32.0))
    return (60, shade - 40, shade + 40 if shade + 40 < 256 else 255, 255)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up rows
        row = b""
        for x in range(size):
            r, g, b, a = pixel(x, y, size)
            row += struct.pack("BBBB", b, g, r, a)
        rows.append(row)
    mask_row = ((size + 31) // 32) * 4
    mask = b""
    for y in range(size - 1, -1, -1):
        out = bytearray(mask_row)
        for x in range(size):
            if pixel(x, y, size)[3] == 0:
                out[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(out)
    return header + b"".join(rows) + mask


def main(path):
    sizes = [16, 32]
    images = [image(s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
