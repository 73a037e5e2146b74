#!/usr/bin/env python3
"""Draws the images of the device tools (16 x 16 RGBA PNGs).

Run from this folder; it rewrites the PNGs that tools.qrc lists. Uses only the
standard library."""
import struct
import zlib


def png(path, pixels):
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def stop_recorded_stream():
    """A red square with a white cross: removes a row."""
    c = [[(0, 0, 0, 0) for _ in range(16)] for _ in range(16)]
    for y in range(2, 14):
        for x in range(2, 14):
            c[y][x] = (190, 30, 30, 255)
    for i in range(4, 12):
        for d in (0, 1):
            if i + d < 12:
                c[i][i + d] = (255, 255, 255, 255)
                c[i][15 - i - d] = (255, 255, 255, 255)
    return c


if __name__ == "__main__":
    png("Vorn-Stop-Recorded-Stream.png", stop_recorded_stream())
