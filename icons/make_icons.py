#!/usr/bin/env python3
"""Draws the application icon and writes every icon file the program and its bundles carry.

Run once after changing the artwork (python3 icons/make_icons.py); the outputs are committed:
  png/<n>x<n>.png            the six images built into the program (16, 24, 32, 48, 64, 256 px)
  32x32.png, 128x128.png, 128x128@2x.png, icon.ico, icon.icns   the bundle icons
The artwork is a white letter B on a blue-to-violet rounded square, drawn with 4 x 4 samples per
pixel so that small sizes stay smooth. Only the standard library is used.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4
TOP = (0x3B, 0x5B, 0xDB)
BOTTOM = (0x70, 0x48, 0xE8)


def rounded_square(u, v):
    r = 0.22
    dx = max(abs(u - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(v - 0.5) - (0.5 - r), 0.0)
    return dx * dx + dy * dy <= r * r and abs(u - 0.5) <= 0.5 and abs(v - 0.5) <= 0.5


def bowl(u, v, cx, cy, radius, stroke, left):
    if u < cx:
        # The straight part that joins the bowl to the stem.
        return left <= u and (cy - radius <= v <= cy - radius + stroke or cy + radius - stroke <= v <= cy + radius)
    d = math.hypot(u - cx, v - cy)
    return radius - stroke <= d <= radius


def letter_b(u, v):
    stroke = 0.12
    stem_left, top, bottom = 0.28, 0.22, 0.78
    if stem_left <= u <= stem_left + stroke and top <= v <= bottom:
        return True
    radius = (bottom - top + stroke) / 4
    return bowl(u, v, 0.48, top + radius, radius, stroke, stem_left) or bowl(
        u, v, 0.51, bottom - radius, radius, stroke, stem_left)


def draw(size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            inside = glyph = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = (x + (sx + 0.5) / SAMPLES) / size
                    v = (y + (sy + 0.5) / SAMPLES) / size
                    if rounded_square(u, v):
                        inside += 1
                        glyph += letter_b(u, v)
            t = (y + 0.5) / size
            back = [a + (b - a) * t for a, b in zip(TOP, BOTTOM)]
            if inside == 0:
                row += bytes(4)
                continue
            w = glyph / inside
            rgb = [round(c + (255 - c) * w) for c in back]
            row += bytes(rgb + [round(255 * inside / SAMPLES ** 2)])
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def ico(images):
    """An ICO file whose images are stored as PNG, as current systems read them."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, image in images:
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return out + data


def icns(images):
    kinds = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08"}
    body = b"".join(kinds[size] + struct.pack(">I", 8 + len(image)) + image for size, image in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    images = {size: png(draw(size)) for size in (16, 24, 32, 48, 64, 128, 256)}
    program_sizes = (16, 24, 32, 48, 64, 256)
    for size in program_sizes:
        write("png/%dx%d.png" % (size, size), images[size])
    write("32x32.png", images[32])
    write("128x128.png", images[128])
    write("128x128@2x.png", images[256])
    write("icon.ico", ico([(size, images[size]) for size in program_sizes]))
    write("icon.icns", icns([(size, images[size]) for size in (16, 32, 64, 128, 256)]))


if __name__ == "__main__":
    main()
