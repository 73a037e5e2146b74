#!/usr/bin/env python3
"""Draws the tool-bar icons of the widget library (16 x 16 RGBA PNGs).

Run from this folder; it rewrites the PNGs that vorngui.qrc lists. Uses only
the standard library, so the icons can be redrawn on any machine."""
import struct
import zlib


def png(path, pixels):
    """pixels: 16 rows of 16 (r, g, b, a) tuples."""
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas():
    return [[(0, 0, 0, 0) for _ in range(16)] for _ in range(16)]


def clear_messages():
    """A page with text lines, crossed out by a red X."""
    c = canvas()
    for y in range(1, 15):
        for x in range(2, 13):
            edge = y in (1, 14) or x in (2, 12)
            c[y][x] = (90, 90, 90, 255) if edge else (255, 255, 255, 255)
    for y in (4, 7, 10):
        for x in range(4, 11):
            c[y][x] = (120, 120, 160, 255)
    for i in range(7):
        for d in (0, 1):
            c[8 + i][8 + i + d if 8 + i + d < 16 else 15] = (210, 30, 30, 255)
            c[8 + i][15 - i - d] = (210, 30, 30, 255)
    return c


def record():
    """A red disc."""
    c = canvas()
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 36:
                c[y][x] = (200, 20, 20, 255)
    return c


def stop():
    """A dark square."""
    c = canvas()
    for y in range(3, 13):
        for x in range(3, 13):
            c[y][x] = (50, 50, 50, 255)
    return c


if __name__ == "__main__":
    png("Vorn-Clear-Messages.png", clear_messages())
    png("Vorn-Record.png", record())
    png("Vorn-Stop.png", stop())
