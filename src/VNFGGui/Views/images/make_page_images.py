#!/usr/bin/env python3
"""Draws the images of the project window's grabber and video-source pages:
the PCI device icon (32 x 32 RGBA PNG) and the six pattern samples of the
video-source page (96 x 64, 24-bit BMP), as pages.qrc lists them.

Run from this folder. Uses only the standard library (PNGs written by
../../../VORNGui/images/rgba_png.py)."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "VORNGui", "images"))
from rgba_png import png  # noqa: E402,F401

W, H = 96, 64


def bmp(path, rgb):
    """rgb(x, y) -> (r, g, b); rows bottom-up, each padded to 4 bytes."""
    stride = (W * 3 + 3) & ~3
    rows = []
    for y in reversed(range(H)):
        row = b"".join(bytes(reversed(rgb(x, y))) for x in range(W))
        rows.append(row + b"\0" * (stride - len(row)))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def band(t):
    """A rainbow position 0..1 to a colour."""
    bands = [(255, 0, 0), (255, 255, 0), (0, 255, 0), (0, 255, 255), (0, 0, 255), (255, 0, 255)]
    return bands[min(int(t * len(bands)), len(bands) - 1)]


def grey(t):
    v = int(255 * t)
    return (v, v, v)


def pci_device():
    n = 32
    p = [[(0, 0, 0, 0) for _ in range(n)] for _ in range(n)]
    board, chip, gold, edge = (30, 120, 60, 255), (40, 40, 40, 255), (220, 180, 40, 255), (20, 70, 30, 255)
    for y in range(6, 24):
        for x in range(2, 30):
            p[y][x] = edge if y in (6, 23) or x in (2, 29) else board
    for y in range(10, 19):
        for x in range(8, 20):
            p[y][x] = chip
    for x in range(4, 28, 2):
        for y in range(24, 28):
            p[y][x] = gold
    for y in range(9, 13):
        for x in range(23, 27):
            p[y][x] = gold
    png("pci_device.png", p)


def main():
    pci_device()
    ramps = {
        "XRAMP": lambda x, y: x / (W - 1),
        "YRAMP": lambda x, y: y / (H - 1),
        "XYRAMP": lambda x, y: (x + y) / (W + H - 2),
    }
    for name, position in ramps.items():
        bmp("PATTERN_%s.bmp" % name, lambda x, y, f=position: grey(f(x, y)))
        bmp("PATTERN_%s_COLOR.bmp" % name, lambda x, y, f=position: band(f(x, y)))


if __name__ == "__main__":
    main()
