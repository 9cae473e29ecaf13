#!/usr/bin/env python3
"""Writes the generated textures: paints for each car (assets/CarTextures/car<i>/<paint>.png),
wheel faces (assets/WheelTextures/<wheel>.png) and the interface icons (assets/Icons/<name>.png).

The paint and wheel file names are the option indexes the garage counts and loads, so each
folder holds 0.png up to N-1.png and nothing else. Paints are laid out for the car models' side
projection (tools/make_car_models.py): u runs from the rear bumper to the front one, v from the
roof (top row) down to the sills. Wheels fill the texture's disc: tyre wall outside, rim within.
Icons are white-on-clear or coloured shapes, smoothed by 4 x 4 supersampling.

Standard library only: PNG chunks are packed with zlib and struct."""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(__file__), "..", "assets")

# Paint 0 of each car is the colour the car is sold in; each paint is (body, accent, livery).
PAINTS = [
    # car 0: red, then black, white and green
    [((217, 51, 38), (250, 250, 250), "stripe"), ((25, 25, 28), (230, 40, 40), "roof"),
     ((240, 240, 236), (30, 90, 220), "twin"), ((40, 160, 70), (250, 220, 40), "skirt")],
    # car 1: blue, then orange, silver and purple
    [((38, 115, 230), (250, 250, 250), "twin"), ((245, 130, 20), (20, 20, 20), "stripe"),
     ((180, 185, 190), (200, 30, 30), "skirt"), ((110, 40, 170), (240, 240, 240), "roof")],
    # car 2: yellow, then teal, crimson and graphite
    [((242, 191, 26), (20, 20, 20), "skirt"), ((20, 150, 150), (250, 250, 250), "stripe"),
     ((150, 20, 40), (250, 200, 40), "twin"), ((60, 62, 68), (60, 200, 255), "roof")],
]

# Heights of the side projection, as v (0 at the roof, 1 at the sills): the models span
# y = 1.0 m down to -0.42 m.
def v_of(y):
    return (1.0 - y) / 1.42


def png(pixels):
    """pixels: rows of (r, g, b, a) tuples, all rows as long."""
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def shade(c, f):
    return tuple(max(0, min(255, int(v * f))) for v in c)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def paint(base, accent, livery, w=128, h=64):
    rows = []
    for j in range(h):
        v = (j + 0.5) / h
        row = []
        for i in range(w):
            c = shade(base, 1.06 - 0.16 * v)  # a little light from above
            if livery == "stripe":  # one bold flank stripe with a pinstripe under it
                if v_of(0.12) <= v < v_of(0.02) or v_of(-0.05) <= v < v_of(-0.08):
                    c = accent
            elif livery == "twin":  # two stripes along the flank
                if v_of(0.16) <= v < v_of(0.11) or v_of(0.06) <= v < v_of(0.01):
                    c = accent
            elif livery == "roof":  # a contrasting roof and a pinstripe at the waist
                if v < v_of(0.62) or v_of(0.2) <= v < v_of(0.17):
                    c = shade(accent, 1.02 - 0.1 * v)
            elif livery == "skirt":  # the lower body in the accent, split by a dark line
                if v >= v_of(-0.12):
                    c = shade(accent, 1.0 - 0.12 * v)
                elif v >= v_of(-0.08):
                    c = shade(base, 0.35)
            row.append(c + (255,))
        rows.append(row)
    return rows


def wheel(pattern, size=128):
    tyre, wall, rim, dark = (26, 26, 28), (46, 46, 50), (214, 216, 222), (52, 54, 60)
    gold = (222, 184, 70)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - size / 2 + 0.5, y - size / 2 + 0.5
            r = math.hypot(dx, dy) / (size / 2)
            a = math.atan2(dy, dx)
            if r > 1:
                c = (0, 0, 0, 0)
            elif r > 0.72:  # tyre wall, with a raised ring
                c = (wall if 0.8 < r < 0.84 else tyre) + (255,)
            elif r > 0.66:  # the rim's lip
                c = shade(gold if pattern == 3 else rim, 1.1 - (r - 0.66) * 3) + (255,)
            elif r < 0.13:  # centre cap
                c = (shade(rim, 0.85) if r > 0.05 else dark) + (255,)
            elif pattern == 0:  # five broad spokes
                c = (rim if math.cos(5 * a) > 0.25 or r < 0.2 else dark) + (255,)
            elif pattern == 1:  # a solid disc with five holes
                hole = any(math.hypot(dx / (size / 2) - 0.42 * math.cos(k * 2 * math.pi / 5),
                                      dy / (size / 2) - 0.42 * math.sin(k * 2 * math.pi / 5)) < 0.11
                           for k in range(5))
                c = (dark if hole else shade(rim, 0.92)) + (255,)
            elif pattern == 2:  # mesh
                c = (rim if (x // 8 + y // 8) % 2 == 0 or r < 0.2 else dark) + (255,)
            else:  # ten thin spokes, gold
                c = (gold if math.cos(10 * a) > 0.55 or r < 0.2 else dark) + (255,)
            row.append(c)
        rows.append(row)
    return rows


# ---- Icons: shapes on [-1, 1] x [-1, 1], y down ----

def seg_dist(p, a, b):
    ax, ay = p[0] - a[0], p[1] - a[1]
    bx, by = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, (ax * bx + ay * by) / (bx * bx + by * by)))
    return math.hypot(ax - bx * t, ay - by * t)


def poly_sdf(p, pts):
    """Signed distance to a polygon: negative inside."""
    d = min(seg_dist(p, a, b) for a, b in zip(pts, pts[1:] + pts[:1]))
    inside = False
    for a, b in zip(pts, pts[1:] + pts[:1]):
        if (a[1] > p[1]) != (b[1] > p[1]):
            if p[0] < a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
                inside = not inside
    return -d if inside else d


STAR = [((0.95 if k % 2 == 0 else 0.4) * math.sin(k * math.pi / 5),
         -(0.95 if k % 2 == 0 else 0.4) * math.cos(k * math.pi / 5) + 0.08) for k in range(10)]


def star_filled(p):
    d = poly_sdf(p, STAR)
    if d > 0:
        return None
    if d > -0.09:
        return (150, 95, 10, 255)
    # Lit from the top left.
    light = 0.5 - 0.35 * (p[0] + p[1])
    return mix((240, 170, 20), (255, 236, 110), max(0.0, min(1.0, light))) + (255,)


def star_empty(p):
    d = poly_sdf(p, STAR)
    if d > 0:
        return None
    return (235, 235, 240, 255) if d > -0.1 else (40, 44, 56, 200)


def tick(p):
    r = math.hypot(*p)
    if r > 0.96:
        return None
    stroke = min(seg_dist(p, (-0.48, 0.02), (-0.14, 0.36)), seg_dist(p, (-0.14, 0.36), (0.5, -0.32)))
    if stroke < 0.13:
        return (255, 255, 255, 255)
    return (40, 170, 70, 255) if r < 0.88 else (20, 110, 40, 255)


def cross(p):
    r = math.hypot(*p)
    if r > 0.96:
        return None
    stroke = min(seg_dist(p, (-0.4, -0.4), (0.4, 0.4)), seg_dist(p, (-0.4, 0.4), (0.4, -0.4)))
    if stroke < 0.13:
        return (255, 255, 255, 255)
    return (215, 50, 45, 255) if r < 0.88 else (140, 25, 20, 255)


def padlock(p):
    x, y = p
    # Body: a rounded box; shackle: a thick arch above it.
    bx, by = abs(x) - 0.62, abs(y - 0.32) - 0.5
    body = math.hypot(max(bx, 0), max(by, 0)) + min(max(bx, by), 0) - 0.12
    if y < -0.2:
        shackle = abs(math.hypot(x, y + 0.2) - 0.42)
    else:
        shackle = abs(abs(x) - 0.42) if y < 0.1 else 9
    if body < 0:
        keyhole = math.hypot(x, y - 0.22) < 0.13 or (abs(x) < 0.06 and 0.22 < y < 0.52)
        if keyhole:
            return (30, 30, 34, 255)
        edge = body > -0.07
        return (120, 90, 20, 255) if edge else mix((250, 205, 60), (205, 150, 30), (y + 0.2) / 1.2) + (255,)
    if shackle < 0.12:
        return (170, 175, 185, 255) if shackle < 0.07 else (90, 95, 105, 255)
    return None


def coin(p):
    r = math.hypot(*p)
    if r > 0.96:
        return None
    if r > 0.84:
        return (170, 110, 10, 255)
    if r > 0.66:
        light = 0.5 - 0.4 * (p[0] + p[1])
        return mix((225, 150, 20), (255, 215, 80), max(0.0, min(1.0, light))) + (255,)
    # The face: a star stamped in the middle.
    small = [(q[0] * 0.62, (q[1] - 0.08) * 0.62) for q in STAR]
    if poly_sdf(p, small) < 0:
        return (255, 236, 130, 255)
    return (235, 170, 30, 255) if r < 0.6 else (190, 125, 15, 255)


def icon(shape, size=128, ss=4):
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    p = ((i + (si + 0.5) / ss) / size * 2 - 1, (j + (sj + 0.5) / ss) / size * 2 - 1)
                    c = shape(p)
                    if c:
                        a = c[3] / 255
                        acc = [acc[0] + c[0] * a, acc[1] + c[1] * a, acc[2] + c[2] * a, acc[3] + a]
            a = acc[3] / (ss * ss)
            if acc[3] > 0:
                row.append(tuple(int(round(v / acc[3])) for v in acc[:3]) + (int(round(a * 255)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


ICONS = {"star": star_filled, "star_empty": star_empty, "tick": tick, "cross": cross,
         "padlock": padlock, "coin": coin}


def write(rel, pixels):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png(pixels))


def main():
    for car, paints in enumerate(PAINTS):
        for k, (base, accent, livery) in enumerate(paints):
            write("CarTextures/car%d/%d.png" % (car, k), paint(base, accent, livery))
    for k in range(4):
        write("WheelTextures/%d.png" % k, wheel(k))
    for name, shape in ICONS.items():
        write("Icons/%s.png" % name, icon(shape))


if __name__ == "__main__":
    main()
