#!/usr/bin/env python3
"""Draws the camera pages' pictures: the open and close camera buttons and the
video-camera window icon (16 x 16 RGBA PNGs), and the beating heart of the
CoaXPress 2.0 heartbeat indicator (an animated 24 x 24 GIF).

Run from this folder; it rewrites the files that camerapages.qrc lists. Uses
only the standard library and the drawing helpers of make_icons.py."""
import struct

from make_icons import GREEN, RED, Canvas, png

BODY = (60, 60, 70, 255)
LENS = (120, 170, 230, 255)


def camera(c=None):
    c = c or Canvas()
    c.rect(1, 5, 10, 12, BODY)
    c.disc(5.5, 8.5, 2, LENS)
    # the lens hood to the right
    for i in range(4):
        c.line(11 + i, 7 - i, 11 + i, 10 + i, BODY)
    return c


def open_camera():
    c = camera()
    c.rect(1, 1, 4, 3, GREEN)
    return c


def close_camera():
    c = camera()
    c.line(0, 15, 15, 0, RED)
    c.line(0, 14, 14, 0, RED)
    return c


def heart(size, scale):
    """A heart of the given relative size on a 24 x 24 palette image."""
    rows = []
    for y in range(24):
        row = []
        for x in range(24):
            u = (x - 11.5) / (9.0 * scale)
            v = (11.0 - y) / (9.0 * scale)
            inside = (u * u + v * v - 1) ** 3 - u * u * v * v * v <= 0
            row.append(1 if inside and size else 0)
        rows.append(row)
    return rows


def lzw_uncompressed(indices):
    """LZW data a GIF decoder reads back as the given 1-bit pixel indices:
    every pixel is its own 3-bit code, with a clear code after every two
    pixels, before the decoder's table would need 4-bit codes."""
    clear, end, width = 4, 5, 3
    codes = [clear]
    for n, value in enumerate(indices):
        if n % 2 == 0 and n:
            codes.append(clear)
        codes.append(value)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for code in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks.append(len(chunk))
        blocks += chunk
    return bytes([2]) + bytes(blocks) + b"\0"


def gif(path, frames, delay):
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", 24, 24, 0x80, 0, 0))
    data += bytes((255, 255, 255)) + bytes(RED[:3])  # palette: 0 transparent white, 1 red
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for frame in frames:
        data += b"\x21\xf9\x04\x05" + struct.pack("<H", delay) + b"\x00\x00"
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, 24, 24, 0)
        data += lzw_uncompressed([p for row in frame for p in row])
    data += b"\x3b"
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    png("open_camera.png", open_camera().p)
    png("close_camera.png", close_camera().p)
    png("video_camera.png", camera().p)
    gif("heartbeat.gif", [heart(1, s) for s in (0.8, 0.9, 1.0, 0.9)], 10)
