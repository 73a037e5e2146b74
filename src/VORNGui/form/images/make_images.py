#!/usr/bin/env python3
"""Draws the images of the parameter form's search line, bookmarks, visibility
row and code-sample section (RGBA PNGs).

Run from this folder; it rewrites the PNGs that form.qrc lists (written by
../../images/rgba_png.py). Uses only the standard library."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "images"))
from rgba_png import png  # noqa: E402


def canvas(w=16, h=16):
    return [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]


def bookmark():
    """A ribbon with a notch at the bottom."""
    c = canvas()
    for y in range(1, 15):
        for x in range(4, 12):
            notch = y >= 11 and abs(x - 7.5) < (y - 10)
            if not notch:
                c[y][x] = (200, 60, 40, 255)
    return c


def magnifier():
    """A lens ring with a handle."""
    c = canvas()
    for y in range(16):
        for x in range(16):
            r = math.hypot(x - 6, y - 6)
            if 3.2 <= r <= 5.0:
                c[y][x] = (60, 60, 60, 255)
            elif r < 3.2:
                c[y][x] = (200, 220, 240, 255)
    for i in range(9, 15):
        for d in (0, 1):
            if i + d < 16:
                c[i][i + d] = (60, 60, 60, 255)
    return c


def slider_handle():
    """A handle with arrows left and right."""
    c = canvas()
    for y in range(3, 13):
        for x in range(6, 10):
            c[y][x] = (80, 110, 160, 255)
    for i in range(3):
        for y in range(8 - i, 8 + i):
            c[y][3 + i] = (80, 110, 160, 255)
            c[y][12 - i] = (80, 110, 160, 255)
    return c


def side():
    """A small level marker."""
    c = canvas()
    for y in range(4, 12):
        for x in range(2, 14):
            c[y][x] = (120, 160, 90, 255) if x < 2 + (y - 3) * 1.5 else (0, 0, 0, 0)
    return c


def page_copy():
    """Two pages, one over the other."""
    c = canvas()
    for (ox, oy) in ((1, 1), (5, 5)):
        for y in range(oy, oy + 10):
            for x in range(ox, ox + 8):
                edge = y in (oy, oy + 9) or x in (ox, ox + 7)
                c[y][x] = (90, 90, 90, 255) if edge else (255, 255, 255, 255)
    return c


if __name__ == "__main__":
    png("bookmark.png", bookmark())
    png("magnifier.png", magnifier())
    png("slider-left-right-handle.png", slider_handle())
    png("side1.png", side())
    png("page_white_copy.png", page_copy())
