"""Writes RGBA PNG files from rows of (r, g, b, a) tuples, with the standard
library only. The image generators of the widget library import it: those in
this folder directly, the others by adding this folder to their path."""
import struct
import zlib


def png(path, pixels):
    """pixels: rows of (r, g, b, a) tuples, all rows of one length."""
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
