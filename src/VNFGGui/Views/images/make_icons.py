#!/usr/bin/env python3
"""Draws the main window's tool-bar icons (16 x 16) and the tray logo (32 x 32)
as RGBA PNGs.

Run from this folder; it rewrites the PNGs that mainwindow.qrc lists. Uses only
the standard library (PNGs written by ../../../VORNGui/images/rgba_png.py),
so the icons can be redrawn on any machine."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "VORNGui", "images"))
from rgba_png import png  # noqa: E402,F401

BLUE = (40, 90, 200, 255)
GREEN = (30, 150, 60, 255)
RED = (200, 30, 30, 255)
GREY = (70, 70, 70, 255)
PAPER = (250, 250, 240, 255)
YELLOW = (230, 180, 30, 255)


class Canvas:
    def __init__(self, size=16):
        self.n = size
        self.p = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]

    def dot(self, x, y, c):
        if 0 <= x < self.n and 0 <= y < self.n:
            self.p[int(y)][int(x)] = c

    def rect(self, x0, y0, x1, y1, c, fill=True):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or y in (y0, y1) or x in (x0, x1):
                    self.dot(x, y, c)

    def disc(self, cx, cy, r, c, ring=0):
        for y in range(self.n):
            for x in range(self.n):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r and (ring == 0 or d >= (r - ring) ** 2):
                    self.dot(x, y, c)

    def triangle(self, x0, y0, h, c):
        """A right-pointing triangle of height 2h+1 starting at x0, centred on y0."""
        for i in range(h + 1):
            for y in range(y0 - (h - i), y0 + (h - i) + 1):
                self.dot(x0 + i, y, c)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for s in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * s / steps), round(y0 + (y1 - y0) * s / steps), c)


def page(c=None, fold=True):
    c = c or Canvas()
    c.rect(3, 1, 12, 14, PAPER)
    c.rect(3, 1, 12, 14, GREY, fill=False)
    return c


def new_project():
    c = page()
    c.rect(9, 9, 15, 11, GREEN)
    c.rect(11, 7, 13, 13, GREEN)
    return c


def open_project():
    c = Canvas()
    c.rect(1, 4, 14, 13, YELLOW)
    c.rect(1, 4, 14, 13, GREY, fill=False)
    c.rect(1, 2, 6, 4, YELLOW)
    return c


def save_project():
    c = Canvas()
    c.rect(1, 1, 14, 14, BLUE)
    c.rect(4, 1, 11, 6, PAPER)
    c.rect(4, 9, 11, 14, GREY)
    return c


def save_as():
    c = save_project()
    c.line(9, 14, 15, 8, RED)
    return c


def close_project():
    c = page()
    c.line(5, 5, 10, 10, RED)
    c.line(10, 5, 5, 10, RED)
    return c


def square(colour):
    c = Canvas()
    c.rect(3, 3, 12, 12, colour)
    return c


def play(colour):
    c = Canvas()
    c.triangle(4, 7, 6, colour)
    return c


def pause():
    c = Canvas()
    c.rect(3, 2, 6, 13, BLUE)
    c.rect(9, 2, 12, 13, BLUE)
    return c


def single_frame():
    c = Canvas()
    c.triangle(2, 7, 5, GREEN)
    c.rect(10, 2, 12, 12, GREY)
    return c


def detect_cameras():
    c = Canvas()
    c.rect(1, 5, 10, 12, GREY)
    c.triangle(11, 8, 3, GREY)
    c.disc(5.5, 8.5, 2, PAPER)
    return c


def power(colour):
    c = Canvas()
    c.disc(7.5, 8.5, 6, colour, ring=2)
    c.rect(7, 0, 8, 7, colour)
    return c


def zoom(mark):
    c = Canvas()
    c.disc(6, 6, 5.5, GREY, ring=1.5)
    c.line(10, 10, 14, 14, GREY)
    c.line(11, 10, 15, 14, GREY)
    if mark in ("+", "-"):
        c.rect(4, 6, 8, 6, BLUE)
    if mark == "+":
        c.rect(6, 4, 6, 8, BLUE)
    if mark == "1":
        c.rect(5, 3, 6, 9, BLUE)
    return c


def fit():
    c = Canvas()
    c.rect(1, 1, 14, 14, GREY, fill=False)
    for (x, y, dx, dy) in ((3, 3, 1, 1), (12, 3, -1, 1), (3, 12, 1, -1), (12, 12, -1, -1)):
        c.line(x, y, x + 3 * dx, y + 3 * dy, BLUE)
        c.line(x, y, x + 2 * dx, y, BLUE)
        c.line(x, y, x, y + 2 * dy, BLUE)
    return c


def monitor():
    c = Canvas()
    c.rect(1, 2, 14, 11, GREY)
    c.rect(2, 3, 13, 10, PAPER)
    c.line(3, 8, 6, 5, GREEN)
    c.line(6, 5, 9, 8, GREEN)
    c.line(9, 8, 12, 4, GREEN)
    c.rect(6, 12, 9, 14, GREY)
    return c


def looping(colour):
    c = Canvas()
    c.disc(7.5, 7.5, 6.5, colour, ring=2)
    c.triangle(10, 3, 3, colour)
    return c


def description():
    c = page()
    for y in (4, 6, 8, 10, 12):
        c.rect(5, y, 10, y, BLUE)
    return c


def banner():
    """The about dialog's 300 x 100 logo: the round logo and a blue band."""
    c = Canvas(300)
    c.p = c.p[:100]
    small = logo()
    for y in range(100):
        for x in range(300):
            c.p[y][x] = (255, 255, 255, 255)
    for y in range(40, 60):
        for x in range(100, 290):
            c.p[y][x] = BLUE
    for y in range(32):
        for x in range(32):
            px = small.p[y][x]
            if px[3]:
                for dy in range(3):
                    for dx in range(3):
                        c.p[2 + y * 3 + dy][2 + x * 3 + dx] = px
    return c


def logo():
    c = Canvas(32)
    c.disc(15.5, 15.5, 15.5, BLUE)
    c.disc(15.5, 15.5, 12, PAPER)
    for i in range(18):  # a V
        c.rect(7 + i // 2, 7 + i, 9 + i // 2, 7 + i, BLUE)
        c.rect(22 - i // 2, 7 + i, 24 - i // 2, 7 + i, BLUE)
    return c


if __name__ == "__main__":
    icons = {
        "Vorn-New-Project": new_project(),
        "Vorn-Open-Project": open_project(),
        "Vorn-Save-Project": save_project(),
        "save_as": save_as(),
        "Vorn-Close-Project": close_project(),
        "Vorn-stop": square(RED),
        "Vorn-play": play(GREEN),
        "control_pause_blue": pause(),
        "Vorn-Acquire-Single-Frame": single_frame(),
        "Vorn-Detect-Cameras": detect_cameras(),
        "Vorn-poweron": power(GREEN),
        "Vorn-power-off": power(GREY),
        "Vorn-Zoom-In": zoom("+"),
        "Vorn-Zoom-Out": zoom("-"),
        "Vorn-Zoom-1-1": zoom("1"),
        "Vorn-Fit-To-Window-v2": fit(),
        "Vorn-Monitor-Cameras-Connections": monitor(),
        "Vorn-Looping-Off": looping(GREY),
        "Vorn-Looping-On": looping(GREEN),
        "control_stop_blue": square(BLUE),
        "control_play_blue": play(BLUE),
        "Vorn-Description": description(),
    }
    for name, canvas in icons.items():
        png(name + ".png", canvas.p)
    png("vorn_logo.png", logo().p)
    png("vorn_logo_300x100.png", banner().p)
