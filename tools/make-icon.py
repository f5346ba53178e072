#!/usr/bin/env python3
"""Writes Tev's program icon (os/win32/tev.ico): a deep blue rounded square
with a white T, at 16, 32 and 48 pixels in 32-bit colour with alpha.
Run it again only to change the icon: the build takes the file as it is."""
import struct
import sys

SIZES = (16, 32, 48)


def entry(n):
    radius = n * 0.18
    rows = []
    for y in range(n - 1, -1, -1):  # an icon's bitmap is stored bottom row first
        for x in range(n):
            cx = min(max(x + 0.5, radius), n - radius)
            cy = min(max(y + 0.5, radius), n - radius)
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            alpha = 255 if d <= radius - 0.5 else 0 if d >= radius + 0.5 else int(255 * (radius + 0.5 - d))
            bar = n * 0.22 <= x + 0.5 <= n * 0.78 and n * 0.2 <= y + 0.5 <= n * 0.36
            stem = n * 0.41 <= x + 0.5 <= n * 0.59 and n * 0.2 <= y + 0.5 <= n * 0.82
            blue, green, red = (255, 255, 255) if bar or stem else (0xB0, 0x50, 0x20)
            rows.append(bytes([blue, green, red, alpha]))
    colour = b"".join(rows)
    mask = b"\0" * (((n + 31) // 32) * 4 * n)
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def main(path):
    images = [entry(n) for n in SIZES]
    offset = 6 + 16 * len(images)
    directory = b""
    for n, image in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "os/win32/tev.ico")
