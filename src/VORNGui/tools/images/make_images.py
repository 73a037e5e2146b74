#!/usr/bin/env python3
"""Draws the images of the device tools (16 x 16 RGBA PNGs).

Run from this folder; it rewrites the PNGs that tools.qrc lists (written by
../../images/rgba_png.py). Uses only the standard library."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "images"))
from rgba_png import png  # noqa: E402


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
