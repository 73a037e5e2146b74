#!/usr/bin/env python3
"""Draws the images of the colour widgets (16 x 16 RGBA PNGs).

Run from this folder; it rewrites the PNGs that color_widgets.qrc lists
(written by ../../../images/rgba_png.py). Uses only the standard library."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "images"))
from rgba_png import png  # noqa: E402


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
