#!/usr/bin/env python3
"""Draws the tool-bar icons of the widget library (16 x 16 RGBA PNGs).

Run from this folder; it rewrites the PNGs that vorngui.qrc lists (written by
rgba_png.py beside it). Uses only the standard library, so the icons can be
redrawn on any machine."""
from rgba_png import png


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


# ---- the picture window's tool bars -------------------------------------------

INK = (40, 40, 40, 255)
BLUE = (30, 90, 200, 255)
GREEN = (20, 150, 40, 255)
RED = (200, 20, 20, 255)


def put(c, x, y, colour):
    if 0 <= x < 16 and 0 <= y < 16:
        c[y][x] = colour


def line(c, x0, y0, x1, y1, colour, width=1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x = round(x0 + (x1 - x0) * i / n)
        y = round(y0 + (y1 - y0) * i / n)
        for dx in range(width):
            for dy in range(width):
                put(c, x + dx, y + dy, colour)


def ring(c, cx, cy, r, colour, thickness=1.2, gap=None):
    for y in range(16):
        for x in range(16):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if abs(d - r) <= thickness / 2 + 0.3 and not (gap and gap(x, y)):
                c[y][x] = colour


def fill_rect(c, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(c, x, y, colour)


def triangle(c, points, colour):
    (ax, ay), (bx, by), (cx, cy) = points

    def side(px, py, qx, qy, rx, ry):
        return (px - rx) * (qy - ry) - (qx - rx) * (py - ry)

    for y in range(16):
        for x in range(16):
            d1 = side(x + 0.5, y + 0.5, ax, ay, bx, by)
            d2 = side(x + 0.5, y + 0.5, bx, by, cx, cy)
            d3 = side(x + 0.5, y + 0.5, cx, cy, ax, ay)
            if not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0)):
                c[y][x] = colour


def magnifier(mark):
    c = canvas()
    ring(c, 6, 6, 4.5, INK, 1.6)
    line(c, 9, 9, 14, 14, INK, 2)
    if mark in ("+", "-"):
        line(c, 4, 6, 8, 6, BLUE)
    if mark == "+":
        line(c, 6, 4, 6, 8, BLUE)
    if mark == "1":
        line(c, 6, 3, 6, 9, BLUE)
        put(c, 5, 4, BLUE)
    return c


def fit():
    c = canvas()
    for x0, y0, dx, dy in ((1, 1, 1, 1), (14, 1, -1, 1), (1, 14, 1, -1), (14, 14, -1, -1)):
        line(c, x0, y0, x0 + 4 * dx, y0, INK)
        line(c, x0, y0, x0, y0 + 4 * dy, INK)
        line(c, x0, y0, x0 + 3 * dx, y0 + 3 * dy, BLUE)
    fill_rect(c, 6, 6, 9, 9, BLUE)
    return c


def step(forward):
    c = canvas()
    if forward:
        triangle(c, ((3, 2), (3, 14), (11, 8)), INK)
        fill_rect(c, 11, 3, 12, 13, INK)
    else:
        triangle(c, ((13, 2), (13, 14), (5, 8)), INK)
        fill_rect(c, 3, 3, 4, 13, INK)
    return c


def jump(to_end):
    c = canvas()
    if to_end:
        triangle(c, ((1, 3), (1, 13), (7, 8)), INK)
        triangle(c, ((7, 3), (7, 13), (13, 8)), INK)
        fill_rect(c, 13, 3, 14, 13, INK)
    else:
        triangle(c, ((14, 3), (14, 13), (8, 8)), INK)
        triangle(c, ((8, 3), (8, 13), (2, 8)), INK)
        fill_rect(c, 1, 3, 2, 13, INK)
    return c


def replay_mode():
    c = canvas()
    ring(c, 7.5, 8, 5.5, BLUE, 1.6, gap=lambda x, y: x > 9 and y < 6)
    triangle(c, ((9, 0), (9, 7), (15, 3)), BLUE)
    return c


def play():
    c = canvas()
    triangle(c, ((3, 2), (3, 14), (14, 8)), GREEN)
    return c


def looping(on):
    c = canvas()
    ring(c, 7.5, 7.5, 5, GREEN if on else INK, 1.6)
    triangle(c, ((10, 0), (10, 5), (14, 2)), GREEN if on else INK)
    if not on:
        line(c, 2, 14, 14, 2, RED, 2)
    return c


def hex_view():
    c = canvas()
    fill_rect(c, 0, 1, 15, 14, (255, 255, 255, 255))
    for x in range(16):
        put(c, x, 1, INK)
        put(c, x, 14, INK)
    for y in range(1, 15):
        put(c, 0, y, INK)
        put(c, 15, y, INK)
    for row in (4, 8, 11):
        for col in (2, 6, 10):
            fill_rect(c, col, row, col + 2, row + 1, BLUE)
    return c


def histogram():
    c = canvas()
    for x, h in zip(range(1, 15, 2), (3, 6, 11, 13, 9, 5, 2)):
        fill_rect(c, x, 15 - h, x + 1, 14, (100, 100, 100, 255))
    line(c, 0, 15, 15, 15, INK)
    return c


def field(bright):
    c = canvas()
    for y in range(2, 14):
        for x in range(2, 14):
            v = 230 - (x + y) * 3 if bright else 20 + (x * 7 + y * 13) % 40
            c[y][x] = (v, v, v if bright else v + 20, 255)
    for i in range(2, 14):
        put(c, i, 2, INK)
        put(c, i, 13, INK)
        put(c, 2, i, INK)
        put(c, 13, i, INK)
    return c


def grid():
    c = canvas()
    for k in (1, 5, 10, 14):
        line(c, k, 1, k, 14, INK)
        line(c, 1, k, 14, k, INK)
    line(c, 7, 3, 7, 12, RED)
    line(c, 3, 7, 12, 7, RED)
    return c


if __name__ == "__main__":
    png("Vorn-Zoom-In.png", magnifier("+"))
    png("Vorn-Zoom-Out.png", magnifier("-"))
    png("Vorn-Zoom-1-1.png", magnifier("1"))
    png("Vorn-Fit-To-Window-v2.png", fit())
    png("Vorn-Previous-Frame.png", step(False))
    png("Vorn-Next-Frame.png", step(True))
    png("Vorn-Acquisition-Replay-mode-switch.png", replay_mode())
    png("Vorn-Play-Recorded-Stream.png", play())
    png("Vorn-Stop-Recorded-Stream.png", stop())
    png("Vorn-Looping-On.png", looping(True))
    png("Vorn-Looping-Off.png", looping(False))
    png("Vorn-Jump-to-End.png", jump(True))
    png("Vorn-Jump-to-Start.png", jump(False))
    png("Vorn-record-on.png", record())
    png("hex_view.png", hex_view())
    png("window_image.png", histogram())
    png("PRNU.png", field(True))
    png("DSNU.png", field(False))
    png("grid.png", grid())
    png("Vorn-Clear-Messages.png", clear_messages())
    png("Vorn-Record.png", record())
    png("Vorn-Stop.png", stop())
