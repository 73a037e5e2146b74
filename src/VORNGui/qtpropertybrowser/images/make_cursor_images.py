#!/usr/bin/python3
"""Draws the cursor-shape icons of the property browser's cursor table.

Run by hand after a change (needs python3-pil); the PNGs are committed and
listed in ../qtpropertybrowser.qrc:

    /usr/bin/python3 make_cursor_images.py
"""
import math
import os

from PIL import Image, ImageDraw

INK = (0, 0, 0, 255)
PAPER = (255, 255, 255, 255)
HERE = os.path.dirname(os.path.abspath(__file__))


def canvas(size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def outlined_polygon(d, points, width=1):
    d.polygon(points, fill=PAPER, outline=INK)


def arrow_points(x, y, s=1.0):
    pts = [(0, 0), (0, 16), (4, 12), (7, 18), (9, 17), (6, 11), (11, 11)]
    return [(x + px * s, y + py * s) for px, py in pts]


def double_arrow(d, cx, cy, angle, length=9):
    """A two-headed arrow through (cx, cy) along `angle` (radians)."""
    dx, dy = math.cos(angle), math.sin(angle)
    px, py = -dy, dx
    shaft = 1.5
    head = 4.5
    body = length - 4
    pts = []
    for sign in (1, -1):
        tip = (cx + sign * dx * length, cy + sign * dy * length)
        base = (cx + sign * dx * body, cy + sign * dy * body)
        pts.append((base, tip))
    (b1, t1), (b2, t2) = pts
    poly = [
        t1,
        (b1[0] + px * head, b1[1] + py * head),
        (b1[0] + px * shaft, b1[1] + py * shaft),
        (b2[0] + px * shaft, b2[1] + py * shaft),
        (b2[0] + px * head, b2[1] + py * head),
        t2,
        (b2[0] - px * head, b2[1] - py * head),
        (b2[0] - px * shaft, b2[1] - py * shaft),
        (b1[0] - px * shaft, b1[1] - py * shaft),
        (b1[0] - px * head, b1[1] - py * head),
    ]
    outlined_polygon(d, poly)


def hourglass(d, x, y, w, h):
    d.polygon([(x, y), (x + w, y), (x + w / 2, y + h / 2)], fill=PAPER, outline=INK)
    d.polygon([(x, y + h), (x + w, y + h), (x + w / 2, y + h / 2)], fill=INK, outline=INK)
    d.line([(x - 1, y), (x + w + 1, y)], fill=INK, width=2)
    d.line([(x - 1, y + h), (x + w + 1, y + h)], fill=INK, width=2)


def hand(d, x, y, s, closed=False):
    # A palm with four fingers (short when closed) and a thumb.
    finger = 3 if closed else 6
    for i in range(4):
        fx = x + (2 + i * 2.6) * s
        d.rounded_rectangle([fx, y + (6 - finger) * s + 2 * s, fx + 2.2 * s, y + 8 * s], radius=s,
                            fill=PAPER, outline=INK)
    d.rounded_rectangle([x + 1.5 * s, y + 7 * s, x + 12.5 * s, y + 14 * s], radius=2 * s, fill=PAPER, outline=INK)
    d.polygon([(x + 1.5 * s, y + 8 * s), (x, y + 5.5 * s), (x + 1 * s, y + 5 * s), (x + 3 * s, y + 8 * s)],
              fill=PAPER, outline=INK)


def save(img, name):
    img.save(os.path.join(HERE, name))


def main():
    img, d = canvas(25)
    outlined_polygon(d, arrow_points(7, 3))
    save(img, "cursor-arrow.png")

    img, d = canvas(25)
    outlined_polygon(d, [(12, 2), (19, 10), (14, 10), (14, 22), (10, 22), (10, 10), (5, 10)])
    save(img, "cursor-uparrow.png")

    for name, width in (("cursor-cross.png", 1), ("cursor-cross-bold.png", 3)):
        img, d = canvas(25)
        d.line([(12, 2), (12, 22)], fill=INK, width=width)
        d.line([(2, 12), (22, 12)], fill=INK, width=width)
        save(img, name)

    img, d = canvas(25)
    hourglass(d, 7, 3, 11, 18)
    save(img, "cursor-wait.png")

    img, d = canvas(25)
    d.line([(12, 4), (12, 20)], fill=INK, width=1)
    d.line([(9, 3), (11, 4), (13, 4), (15, 3)], fill=INK, width=1)
    d.line([(9, 21), (11, 20), (13, 20), (15, 21)], fill=INK, width=1)
    save(img, "cursor-ibeam.png")

    for name, angle in (("cursor-sizev.png", math.pi / 2), ("cursor-sizeh.png", 0.0),
                        ("cursor-sizef.png", math.pi / 4), ("cursor-sizeb.png", -math.pi / 4)):
        img, d = canvas(25)
        double_arrow(d, 12, 12, angle)
        save(img, name)

    img, d = canvas(25)
    double_arrow(d, 12, 12, 0.0, 10)
    double_arrow(d, 12, 12, math.pi / 2, 10)
    save(img, "cursor-sizeall.png")

    for name, vertical in (("cursor-vsplit.png", True), ("cursor-hsplit.png", False)):
        img, d = canvas(25)
        if vertical:
            d.rectangle([3, 10, 21, 14], fill=PAPER, outline=INK)
            d.line([(3, 12), (21, 12)], fill=INK)
            outlined_polygon(d, [(12, 1), (16, 7), (8, 7)])
            outlined_polygon(d, [(12, 23), (16, 17), (8, 17)])
        else:
            d.rectangle([10, 3, 14, 21], fill=PAPER, outline=INK)
            d.line([(12, 3), (12, 21)], fill=INK)
            outlined_polygon(d, [(1, 12), (7, 8), (7, 16)])
            outlined_polygon(d, [(23, 12), (17, 8), (17, 16)])
        save(img, name)

    img, d = canvas(25)
    d.rounded_rectangle([8, 2, 11, 13], radius=1, fill=PAPER, outline=INK)
    hand(d, 5, 7, 1.2)
    save(img, "cursor-hand.png")

    img, d = canvas(25)
    d.ellipse([3, 3, 21, 21], outline=INK, width=3)
    d.line([(6, 18), (18, 6)], fill=INK, width=3)
    save(img, "cursor-forbidden.png")

    img, d = canvas(16)
    hand(d, 1, 0, 1.0)
    save(img, "cursor-openhand.png")

    img, d = canvas(16)
    hand(d, 1, 1, 1.0, closed=True)
    save(img, "cursor-closedhand.png")

    img, d = canvas(32)
    outlined_polygon(d, arrow_points(2, 2))
    d.arc([17, 4, 27, 14], start=180, end=60, fill=INK, width=2)
    d.line([(25, 12), (22, 16), (22, 19)], fill=INK, width=2)
    d.rectangle([21, 22, 23, 24], fill=INK)
    save(img, "cursor-whatsthis.png")

    img, d = canvas(32)
    outlined_polygon(d, arrow_points(2, 2))
    hourglass(d, 19, 14, 9, 14)
    save(img, "cursor-busy.png")


if __name__ == "__main__":
    main()
