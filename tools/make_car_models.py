#!/usr/bin/env python3
"""Writes the low-poly car and wheel meshes the renderer loads by name: assets/models/<name>.json.

Each car is seen from the side, so it is built from side profiles (z along the car, y up) pushed
out across its width: a lower body with wheel arches cut into it, a narrower cabin on top, then
glass, trim (bumpers, sills, arch liners) and lights as separate meshes, each drawn in its own
colour. The body is the one painted: its texture coordinates are a projection from the side, so
a paint texture reads as the car's flank (u from the rear bumper to the front one, v from the
roof down to the sills).

The cars share the game's physics car (a 2 x 0.8 x 4 m box, wheels of radius 0.4 m at z = +-1.5 m
that rest about 0.4 m below its centre), so every body keeps to that footprint: the front is +z.

A file holds one triangle list: {"vertices": [x, y, z, nx, ny, nz, u, v, ...]}, in metres, flat
shaded. Standard library only."""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "assets", "models")

WHEEL_Z = 1.5      # wheel centres along the car, front and rear
WHEEL_Y = -0.40    # wheel centre height at rest
ARCH_R = 0.47      # arch radius: the 0.4 m tyre with room to bounce
UV_Z = (-2.2, 2.2)  # the paint's extent along the car ...
UV_Y = (-0.42, 1.0)  # ... and up it
WAIST_Y = 0.3  # paints keep their body colour here


class Mesh:
    def __init__(self):
        self.v = []

    def tri(self, a, b, c, n, uv=None):
        uvs = uv or [side_uv(a, n), side_uv(b, n), side_uv(c, n)]
        for p, t in zip((a, b, c), uvs):
            self.v += [p[0], p[1], p[2], n[0], n[1], n[2], t[0], t[1]]

    def quad(self, a, b, c, d, n, uv=None):
        self.tri(a, b, c, n, uv and [uv[0], uv[1], uv[2]])
        self.tri(a, c, d, n, uv and [uv[0], uv[2], uv[3]])

    def box(self, x0, x1, y0, y1, z0, z1):
        X, Y, Z = (x0, x1), (y0, y1), (z0, z1)
        for axis in range(3):
            for side in (0, 1):
                n = [0, 0, 0]
                n[axis] = 1 if side else -1

                def p(i, j):
                    q = [0, 0, 0]
                    q[axis] = (X, Y, Z)[axis][side]
                    a1, a2 = [k for k in range(3) if k != axis]
                    q[a1] = (X, Y, Z)[a1][i]
                    q[a2] = (X, Y, Z)[a2][j]
                    return tuple(q)
                self.quad(p(0, 0), p(1, 0), p(1, 1), p(0, 1), n)

    def data(self):
        return {"vertices": [round(x, 4) for x in self.v]}


def side_uv(p, n):
    # Faces turned up (the bonnet, the boot) take the colour at the waist, so that a flank
    # stripe does not cross them in bands.
    y = max(p[1], WAIST_Y) if n[1] > 0.5 and p[1] < WAIST_Y else p[1]
    return ((p[2] - UV_Z[0]) / (UV_Z[1] - UV_Z[0]), (UV_Y[1] - y) / (UV_Y[1] - UV_Y[0]))


def normalize(v):
    n = math.sqrt(sum(c * c for c in v)) or 1.0
    return tuple(c / n for c in v)


# ---- 2D helpers on side profiles: lists of (z, y) ----

def area(poly):
    return 0.5 * sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(poly, poly[1:] + poly[:1]))


def cross2(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def inside_tri(p, a, b, c):
    return cross2(a, b, p) >= 0 and cross2(b, c, p) >= 0 and cross2(c, a, p) >= 0


def triangulate(poly):
    """Ear clipping of a simple counter-clockwise polygon; the arches make the body concave."""
    idx = list(range(len(poly)))
    out = []
    guard = 0
    while len(idx) > 3 and guard < 10000:
        guard += 1
        for k in range(len(idx)):
            i0, i1, i2 = idx[k - 1], idx[k], idx[(k + 1) % len(idx)]
            a, b, c = poly[i0], poly[i1], poly[i2]
            if cross2(a, b, c) <= 1e-9:
                continue
            if any(inside_tri(poly[j], a, b, c) for j in idx if j not in (i0, i1, i2)):
                continue
            out.append((a, b, c))
            del idx[k]
            break
        else:
            raise ValueError("profile is not a simple polygon")
    out.append(tuple(poly[i] for i in idx))
    return out


def arch(zc, y_cut, r=ARCH_R, steps=9):
    """Points of a wheel arch cut up into the body's lower edge at height y_cut, rear to front."""
    dz = math.sqrt(max(r * r - (y_cut - WHEEL_Y) ** 2, 0))
    a0 = math.atan2(y_cut - WHEEL_Y, -dz)
    a1 = math.atan2(y_cut - WHEEL_Y, dz)
    # From the rear opening over the top to the front one: the angle falls from a0 to a1.
    return [(zc + r * math.cos(a0 + (a1 - a0) * i / steps), WHEEL_Y + r * math.sin(a0 + (a1 - a0) * i / steps))
            for i in range(steps + 1)]


def inset(poly, d):
    """A convex counter-clockwise polygon moved in by d on every edge."""
    lines = []
    for a, b in zip(poly, poly[1:] + poly[:1]):
        t = normalize((b[0] - a[0], b[1] - a[1]))
        n = (-t[1], t[0])  # inward for a counter-clockwise polygon
        lines.append(((a[0] + n[0] * d, a[1] + n[1] * d), t))
    out = []
    for (p1, t1), (p2, t2) in zip(lines[-1:] + lines[:-1], lines):
        den = t1[0] * t2[1] - t1[1] * t2[0]
        if abs(den) < 1e-9:
            out.append(p2)
            continue
        s = ((p2[0] - p1[0]) * t2[1] - (p2[1] - p1[1]) * t2[0]) / den
        out.append((p1[0] + t1[0] * s, p1[1] + t1[1] * s))
    return out


def clip(poly, z0, z1):
    """The part of a convex polygon with z0 <= z <= z1."""
    def half(pts, keep, cut):
        res = []
        for a, b in zip(pts, pts[1:] + pts[:1]):
            ia, ib = keep(a), keep(b)
            if ia:
                res.append(a)
            if ia != ib:
                s = (cut - a[0]) / (b[0] - a[0])
                res.append((cut, a[1] + (b[1] - a[1]) * s))
        return res
    return half(half(poly, lambda p: p[0] >= z0, z0), lambda p: p[0] <= z1, z1)


# ---- Building a car ----

def extrude(mesh, profile, half_w, skip=(), glass=None, trim=None, trim_edges=()):
    """Side faces at +-half_w and the edge faces between them. Edge i runs from point i to i+1;
    edges in `skip` are hidden (inside the car), those in `trim_edges` go to the `trim` mesh and
    those in glass["edges"] get a pane in glass["mesh"]."""
    if area(profile) < 0:
        raise ValueError("profiles go counter-clockwise")
    for a, b, c in triangulate(profile):
        for s in (1, -1):
            mesh.tri((s * half_w, a[1], a[0]), (s * half_w, b[1], b[0]), (s * half_w, c[1], c[0]), (s, 0, 0))
    for i, (a, b) in enumerate(zip(profile, profile[1:] + profile[:1])):
        if i in skip:
            continue
        dz, dy = b[0] - a[0], b[1] - a[1]
        n = normalize((0, -dz, dy))
        target = trim if i in trim_edges else mesh
        target.quad((-half_w, a[1], a[0]), (half_w, a[1], a[0]), (half_w, b[1], b[0]), (-half_w, b[1], b[0]), n)
        if glass is not None and i in glass["edges"]:
            # A pane on the sloped face, framed by the pillars at its sides.
            m, f = glass["margin"], 0.012
            off = (n[0] * f, n[1] * f, n[2] * f)
            ta = (a[0] + dz * 0.06, a[1] + dy * 0.06)
            tb = (b[0] - dz * 0.06, b[1] - dy * 0.06)
            pts = [(-half_w + m, ta), (half_w - m, ta), (half_w - m, tb), (-half_w + m, tb)]
            glass["mesh"].quad(*[(x + off[0], p[1] + off[1], p[0] + off[2]) for x, p in pts], n)


def side_panes(mesh, poly, x, b_pillar):
    """Side windows on the cabin's flanks: its outline moved in by the pillars' width and split by
    the B pillar, just proud of the paint."""
    pane = inset(poly, 0.065)
    parts = [pane]
    if b_pillar is not None:
        lo, hi = min(p[0] for p in pane), max(p[0] for p in pane)
        parts = [clip(pane, lo, b_pillar - 0.04), clip(pane, b_pillar + 0.04, hi)]
    for part in parts:
        if len(part) < 3:
            continue
        for s in (1, -1):
            for a, b, c in triangulate(part if area(part) > 0 else part[::-1]):
                mesh.tri((s * (x + 0.006), a[1], a[0]), (s * (x + 0.006), b[1], b[0]), (s * (x + 0.006), c[1], c[0]), (s, 0, 0))


def arch_trim(mesh, half_w, y_cut, flare=0.055):
    """Dark arch flares round each wheel on both flanks, so the arches read from the side."""
    for zc in (-WHEEL_Z, WHEEL_Z):
        inner = arch(zc, y_cut)
        outer = arch(zc, y_cut, ARCH_R + flare)
        for s in (1, -1):
            x = s * (half_w + 0.004)
            for i in range(len(inner) - 1):
                a, b = inner[i], inner[i + 1]
                c, d = outer[i + 1], outer[i]
                mesh.quad((x, a[1], a[0]), (x, b[1], b[0]), (x, c[1], c[0]), (x, d[1], d[0]), (s, 0, 0))


def lower_profile(nose, tail, sill=-0.30):
    """The lower body from the rear bumper round to the front, counter-clockwise: sill, arches,
    then `nose` (front, bottom to top) and `tail` (rear, top to bottom) give the shape."""
    pts = [(tail[-1][0], sill)]
    pts += arch(-WHEEL_Z, sill)
    pts += arch(WHEEL_Z, sill)
    pts += [(nose[0][0], sill)] + nose + tail
    # Drop repeated neighbours so no edge has zero length.
    clean = []
    for p in pts:
        if not clean or abs(p[0] - clean[-1][0]) > 1e-6 or abs(p[1] - clean[-1][1]) > 1e-6:
            clean.append(p)
    if abs(clean[0][0] - clean[-1][0]) < 1e-6 and abs(clean[0][1] - clean[-1][1]) < 1e-6:
        clean.pop()
    return clean


def arch_edges(profile):
    # Edges whose both ends lie on an arch circle: the liners, drawn dark.
    def on_arch(p):
        return any(abs(math.hypot(p[0] - zc, p[1] - WHEEL_Y) - ARCH_R) < 1e-4 for zc in (-WHEEL_Z, WHEEL_Z))
    n = len(profile)
    return {i for i in range(n) if on_arch(profile[i]) and on_arch(profile[(i + 1) % n])}


def car(spec):
    body, glass, trim, head, tail = Mesh(), Mesh(), Mesh(), Mesh(), Mesh()
    half_w, cab_w = spec["width"] / 2, spec["cabin_width"] / 2
    lower = lower_profile(spec["nose"], spec["tail"])
    extrude(body, lower, half_w, trim=trim, trim_edges=arch_edges(lower))
    cabin = spec["cabin"]
    # The cabin's first edge sits on the lower body (hidden); its sloped edges are glass.
    extrude(body, cabin, cab_w, skip={len(cabin) - 1}, glass={"mesh": glass, "edges": spec["screens"], "margin": 0.09})
    side_panes(glass, cabin, cab_w, spec.get("b_pillar"))
    arch_trim(trim, half_w, -0.30)
    # Sills between the arches and the bumpers front and rear, a little wider than the body.
    zf, zr = max(p[0] for p in lower), min(p[0] for p in lower)
    trim.box(-half_w - 0.012, half_w + 0.012, -0.34, -0.26, -WHEEL_Z + ARCH_R + 0.04, WHEEL_Z - ARCH_R - 0.04)
    by = spec["bumper_y"]
    trim.box(-half_w - 0.02, half_w + 0.02, by[0], by[1], zf - 0.16, zf + 0.07)
    trim.box(-half_w - 0.02, half_w + 0.02, by[0], by[1], zr - 0.07, zr + 0.16)
    for extra in spec.get("trim_boxes", []):
        trim.box(*extra)
    # Lights wrap round the corners, so they show from the side and from the end.
    hy, ty = spec["head_y"], spec["tail_y"]
    for s in (1, -1):
        xs = sorted((s * (half_w + 0.008), s * (half_w - 0.42)))
        head.box(xs[0], xs[1], hy[0], hy[1], zf - 0.24 - spec.get("head_back", 0), spec["head_front"])
        tail.box(xs[0], xs[1], ty[0], ty[1], spec["tail_back"], zr + 0.2)
    return {"body": body, "glass": glass, "trim": trim, "headlights": head, "taillights": tail}


CARS = [
    # 0: a hot hatch: short bonnet, tall cabin, steep hatch.
    {"width": 1.96, "cabin_width": 1.72,
     "nose": [(2.1, -0.26), (2.14, 0.0), (2.04, 0.1), (0.75, 0.24)],
     "tail": [(-1.9, 0.24), (-2.06, 0.18), (-2.08, -0.26)],
     "cabin": [(0.75, 0.24), (-0.1, 0.86), (-1.45, 0.88), (-1.9, 0.36), (-1.9, 0.24)],
     "screens": {0, 2}, "b_pillar": -0.62,
     "bumper_y": (-0.34, -0.12), "head_y": (-0.02, 0.08), "head_front": 2.12,
     "tail_y": (0.04, 0.18), "tail_back": -2.07},
    # 1: a sports saloon: long bonnet, low cabin set back, a boot with a spoiler.
    {"width": 2.0, "cabin_width": 1.7,
     "nose": [(2.12, -0.24), (2.16, -0.04), (2.08, 0.06), (0.3, 0.2)],
     "tail": [(-1.5, 0.22), (-2.02, 0.24), (-2.08, 0.16), (-2.1, -0.24)],
     "cabin": [(0.3, 0.2), (-0.45, 0.7), (-1.05, 0.71), (-1.5, 0.22)],
     "screens": {0, 2}, "b_pillar": None,
     "bumper_y": (-0.34, -0.14), "head_y": (-0.04, 0.04), "head_front": 2.13,
     "tail_y": (0.06, 0.16), "tail_back": -2.09,
     "trim_boxes": [(-0.9, 0.9, 0.36, 0.4, -2.08, -1.82), (-0.72, -0.64, 0.22, 0.37, -2.0, -1.9),
                    (0.64, 0.72, 0.22, 0.37, -2.0, -1.9)]},
    # 2: a pickup: upright cab, flat bonnet, an open bed behind a roll bar.
    {"width": 2.0, "cabin_width": 1.8,
     "nose": [(2.1, -0.24), (2.12, 0.2), (2.02, 0.3), (0.85, 0.34)],
     "tail": [(-0.66, 0.34), (-0.72, 0.36), (-2.06, 0.36), (-2.08, -0.24)],
     "cabin": [(0.85, 0.34), (0.4, 0.96), (-0.62, 0.98), (-0.66, 0.34)],
     "screens": {0, 2}, "b_pillar": -0.05,
     "bumper_y": (-0.36, -0.08), "head_y": (0.08, 0.22), "head_front": 2.13,
     "tail_y": (0.06, 0.3), "tail_back": -2.09, "head_back": 0.0,
     # The bed floor, dark, and the roll bar over it.
     "trim_boxes": [(-0.92, 0.92, 0.3, 0.37, -2.02, -0.74), (-0.9, 0.9, 0.74, 0.8, -0.86, -0.78),
                    (-0.9, -0.82, 0.36, 0.8, -0.86, -0.78), (0.82, 0.9, 0.36, 0.8, -0.86, -0.78)]},
]


def wheel():
    """A wheel of radius 0.4 m and width 0.3 m about the x axis, its face outward at +x. The face
    (rim and tyre wall) carries the wheel texture; the tread is a mesh of its own, drawn dark."""
    face, tread = Mesh(), Mesh()
    sides, r_out, r_wall, r_rim, w = 28, 0.4, 0.36, 0.28, 0.15
    tyre_uv = (0.5, 0.04)  # a texel on the texture's tyre ring

    def ring(r, x, a):
        return (x, r * math.sin(a), r * math.cos(a))

    def tex(r, a):
        k = r / r_out * 0.5
        return (0.5 + k * math.cos(a), 0.5 - k * math.sin(a))
    for i in range(sides):
        a0, a1 = 2 * math.pi * i / sides, 2 * math.pi * (i + 1) / sides
        for s in (1, -1):
            xw, xr = s * w, s * (w - 0.045)  # the rim sits back inside the tyre wall
            # Tyre wall (outer ring) and the recessed rim disc.
            face.quad(ring(r_rim, xw, a0), ring(r_wall, xw, a0), ring(r_wall, xw, a1), ring(r_rim, xw, a1), (s, 0, 0),
                      [tex(r_rim, a0), tex(r_wall, a0), tex(r_wall, a1), tex(r_rim, a1)])
            face.tri(ring(0, xr, a0), ring(r_rim, xr, a0), ring(r_rim, xr, a1), (s, 0, 0),
                     [tex(0, a0), tex(r_rim, a0), tex(r_rim, a1)])
            n0 = (0, -math.sin(a0), -math.cos(a0))
            face.quad(ring(r_rim, xr, a0), ring(r_rim, xw, a0), ring(r_rim, xw, a1), ring(r_rim, xr, a1), n0,
                      [tyre_uv] * 4)
        # Tread with rounded shoulders.
        prof = [(-w, r_wall), (-w + 0.035, r_out), (w - 0.035, r_out), (w, r_wall)]
        for (xa, ra), (xb, rb) in zip(prof, prof[1:]):
            n = normalize((-(rb - ra), (xb - xa) * math.sin((a0 + a1) / 2), (xb - xa) * math.cos((a0 + a1) / 2)))
            n = n if n[1] * math.sin((a0 + a1) / 2) + n[2] * math.cos((a0 + a1) / 2) >= 0 else tuple(-c for c in n)
            tread.quad(ring(ra, xa, a0), ring(rb, xb, a0), ring(rb, xb, a1), ring(ra, xa, a1), n, [tyre_uv] * 4)
    return {"face": face, "tread": tread}


# The car's visible parts besides its painted body, as the scenes place them: object name, mesh
# part and colour. The body is white so that the paint texture on its material shows as drawn.
PARTS = [("Glass", "glass", [0.16, 0.2, 0.27, 1]), ("Trim", "trim", [0.11, 0.11, 0.12, 1]),
         ("HeadLights", "headlights", [1, 0.96, 0.78, 1]), ("TailLights", "taillights", [0.95, 0.1, 0.08, 1])]
BODY_COLOR = [1, 1, 1, 1]


def body_mesh(i):
    return "car%d_body" % i


def part_objects(i):
    """Child entries for car i's glass, trim and lights (each a mesh in its own colour)."""
    return [{"name": name, "components": [{"type": "MeshRenderer", "mesh": "car%d_%s" % (i, part), "color": color}]}
            for name, part, color in PARTS]


def write(name, mesh):
    with open(os.path.join(ROOT, name + ".json"), "w") as f:
        json.dump(mesh.data(), f, separators=(",", ":"))
        f.write("\n")


def main():
    os.makedirs(ROOT, exist_ok=True)
    for i, spec in enumerate(CARS):
        for part, mesh in car(spec).items():
            write("car%d_%s" % (i, part), mesh)
    for part, mesh in wheel().items():
        write("wheel_" + part, mesh)


if __name__ == "__main__":
    main()
