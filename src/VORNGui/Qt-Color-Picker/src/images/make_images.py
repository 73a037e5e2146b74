#!/usr/bin/env python3
"""Draws the images of the colour widgets (16 x 16 RGBA PNGs).

Run from this folder; it rewrites the PNGs that color_widgets.qrc lists. Uses
only the standard library."""
import math
import struct
import zlib


def png(path, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def alphaback():
    """Checkerboard of four 8 x 8 squares: dark at top left and bottom right."""
    dark, light = (102, 102, 102, 127), (153, 153, 153, 127)
    return [[dark if (x < 8) == (y < 8) else light for x in range(16)] for y in range(16)]


def refresh_button():
    """A circular arrow: three quarters of a ring with an arrow head."""
    c = [[(0, 0, 0, 0) for _ in range(16)] for _ in range(16)]
    ink = (40, 90, 170, 255)
    for y in range(16):
        for x in range(16):
            dx, dy = x - 7.5, y - 7.5
            r = math.hypot(dx, dy)
            angle = math.degrees(math.atan2(-dy, dx)) % 360
            if 4.2 <= r <= 6.6 and not (0 <= angle <= 80):
                c[y][x] = ink
    for i in range(5):
        for x in range(9 + i // 2, 15 - i // 2 + (1 if i == 0 else 0)):
            if 0 <= 2 + i < 16 and x < 16:
                c[2 + i][x] = ink if x >= 10 else c[2 + i][x]
    return c


if __name__ == "__main__":
    png("alphaback.png", alphaback())
    png("refresh_button.png", refresh_button())
