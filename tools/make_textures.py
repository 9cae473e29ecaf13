#!/usr/bin/env python3
"""Writes the garage's textures: paints for each car (assets/CarTextures/car<i>/<paint>.png) and
wheel rims (assets/WheelTextures/<wheel>.png), 64 x 64 RGBA.

The file names are the option indexes the garage counts and loads, so each folder holds 0.png up
to N-1.png and nothing else. Standard library only: PNG chunks are packed with zlib and struct."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(__file__), "..", "assets")
SIZE = 64

# Paint 0 of each car is the colour the car is sold in (the game scene's body colour).
PAINTS = [
    # car 0: red, then black, white and green
    [((217, 51, 38), (250, 250, 250)), ((25, 25, 28), (230, 40, 40)),
     ((240, 240, 236), (30, 90, 220)), ((40, 160, 70), (250, 220, 40))],
    # car 1: blue, then orange, silver and purple
    [((38, 115, 230), (250, 250, 250)), ((245, 130, 20), (20, 20, 20)),
     ((180, 185, 190), (200, 30, 30)), ((110, 40, 170), (240, 240, 240))],
    # car 2: yellow, then teal, crimson and graphite
    [((242, 191, 26), (20, 20, 20)), ((20, 150, 150), (250, 250, 250)),
     ((150, 20, 40), (250, 200, 40)), ((60, 62, 68), (60, 200, 255))],
]


def png(pixels):
    """pixels: SIZE rows of SIZE (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def shade(c, f):
    return tuple(max(0, min(255, int(v * f))) for v in c)


def paint(base, stripe):
    # A body colour with a racing stripe down the middle and a thin pinstripe either side.
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = abs(x - SIZE / 2 + 0.5)
            if d < 7:
                c = stripe
            elif 9 <= d < 10.5:
                c = stripe
            else:
                c = shade(base, 0.9 + 0.1 * (1 - y / SIZE))  # a little light from above
            row.append(c + (255,))
        rows.append(row)
    return rows


def wheel(pattern):
    tyre, rim, dark = (24, 24, 26), (200, 202, 208), (70, 72, 78)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx, dy = x - SIZE / 2 + 0.5, y - SIZE / 2 + 0.5
            r = math.hypot(dx, dy) / (SIZE / 2)
            a = math.atan2(dy, dx)
            if r > 1:
                c = (0, 0, 0, 0)
            elif r > 0.72:
                c = tyre + (255,)
            elif r < 0.14:
                c = dark + (255,)
            elif pattern == 0:  # five spokes
                c = (rim if math.cos(5 * a) > 0.55 or r > 0.64 else dark) + (255,)
            elif pattern == 1:  # solid disc with a lip
                c = (shade(rim, 0.8) if r > 0.62 else rim) + (255,)
            elif pattern == 2:  # mesh
                c = (rim if (x // 4 + y // 4) % 2 == 0 or r > 0.64 else dark) + (255,)
            else:  # ten thin spokes, gold
                gold = (212, 175, 55)
                c = (gold if math.cos(10 * a) > 0.7 or r > 0.64 else dark) + (255,)
            row.append(c)
        rows.append(row)
    return rows


def write(rel, pixels):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png(pixels))


def main():
    for car, paints in enumerate(PAINTS):
        for k, (base, stripe) in enumerate(paints):
            write("CarTextures/car%d/%d.png" % (car, k), paint(base, stripe))
    for k in range(4):
        write("WheelTextures/%d.png" % k, wheel(k))


if __name__ == "__main__":
    main()
