"""The 22 courses of the Game scene, as height profiles along z (flat runs, slopes, gaps over kill
pits) plus coins and hazards, so that they stay easy to read and to change."""
import math

WIDTH = 12


def box(name, center, size, rot_x=0.0, color=(0.35, 0.55, 0.3, 1), trigger=False, extra=None, tag=None):
    o = {"name": name, "position": [round(v, 4) for v in center], "components": [
        {"type": "BoxCollider", "size": size, **({"isTrigger": True} if trigger else {})}]}
    if rot_x:
        o["rotation"] = [round(rot_x, 4), 0, 0]
    if not trigger:
        o["components"].append({"type": "MeshRenderer", "mesh": "box", "size": size, "color": list(color)})
    if extra:
        o["components"] += extra
    if tag:
        o["tag"] = tag
    return o


class Course:
    """A ground profile built left to right: each piece starts where the last one ended."""

    def __init__(self, index):
        self.index = index
        self.z = -30.0
        self.y = 0.0
        self.objects = []
        self.coins = []
        self.hazards = []
        self.saws = []  # indexes into hazards of the saws, which carry their own whirr
        self.n = 0

    def name(self, base):
        self.n += 1
        return "%s%d" % (base, self.n)

    def flat(self, length, color=(0.35, 0.55, 0.3, 1)):
        self.objects.append(box(self.name("Ground"), [0, self.y - 0.5, self.z + length / 2], [WIDTH, 1, length], color=color))
        self.z += length
        return self

    def slope(self, length, rise, color=(0.6, 0.5, 0.35, 1)):
        # A plank from (z, y) to (z + length, y + rise), 1 m thick below its top face.
        ang = math.atan2(rise, length)
        span = math.hypot(length, rise)
        cz = self.z + length / 2 + math.sin(ang) * 0.5
        cy = self.y + rise / 2 - math.cos(ang) * 0.5
        self.objects.append(box(self.name("Slope"), [0, cy, cz], [WIDTH, 1, span], rot_x=-math.degrees(ang), color=color))
        self.z += length
        self.y += rise
        return self

    def gap(self, length, land_y=None):
        # A pit with spikes at the bottom: a car that falls short is wrecked.
        low = min(self.y, self.y if land_y is None else land_y)
        self.hazards.append((self.z + length / 2, low - 2.0, [WIDTH, 1, length]))
        self.z += length
        if land_y is not None:
            self.y = land_y
        return self

    def coin_row(self, z0, count, spacing=3.0, height=1.0, y=None):
        for i in range(count):
            self.coins.append((z0 + i * spacing, (self.y if y is None else y) + height))
        return self

    def saw(self, z, height, size=1.5):
        self.hazards.append((z, self.y + height, [WIDTH, size, size]))
        self.saws.append(len(self.hazards) - 1)
        return self

    def build(self, start_z, finish_z, ground_at):
        hazards = self.hazards
        kids = list(self.objects)
        kids.append(box("Start", [0, ground_at(start_z) + 2, start_z], [WIDTH, 4, 1], trigger=True))
        kids.append(box("Finish", [0, ground_at(finish_z) + 2.5, finish_z], [WIDTH, 5, 1], trigger=True))
        kids.append({"name": "FinishBanner", "position": [0, ground_at(finish_z) + 5.2, finish_z], "components": [
            {"type": "MeshRenderer", "mesh": "box", "size": [WIDTH, 0.6, 0.3], "color": [1, 1, 1, 1]}]})
        for i, (z, y) in enumerate(self.coins):
            kids.append({"prefab": "Coin", "name": "Coin%d" % (i + 1), "position": [0, round(y, 3), round(z, 3)]})
        for i, (z, y, size) in enumerate(hazards):
            hazard = {"prefab": "Hazard", "name": "Hazard%d" % (i + 1), "position": [0, y, z],
                      "components": [{"type": "BoxCollider", "size": size}]}
            if i in self.saws:
                # The level's own sound sources (tag "Audio") are muted, paused and resumed with it.
                hazard["children"] = [{"prefab": "SawWhirr", "name": "Whirr"}]
            kids.append(hazard)
        # Falling off the course ends the run like any hazard.
        kids.append(box("KillZone", [0, -12, 250], [60, 2, 1200], trigger=True))
        return {"name": "Level%d" % (self.index + 1), "active": False, "children": kids}


def level_profiles():
    levels = []
    # Level 1: rolling hills and one kicker over a pit.
    c = Course(0)
    c.flat(80).coin_row(15, 5)
    c.slope(20, 3).flat(10).coin_row(c.z - 8, 3).slope(20, -3)
    c.flat(40).coin_row(c.z - 35, 4)
    c.slope(14, 2.5)
    c.gap(12, land_y=1.5).slope(16, -1.5).flat(60).coin_row(c.z - 50, 5)
    c.slope(25, 4).slope(25, -4).flat(70)
    levels.append((c, 8, c.z - 40))

    # Level 2: a jump between plateaus and a saw above the track.
    c = Course(1)
    c.flat(60).coin_row(15, 4)
    c.slope(20, 4).flat(20).coin_row(c.z - 18, 5, spacing=3.5)
    c.gap(14, land_y=2).slope(20, -2).flat(50).coin_row(c.z - 45, 4)
    c.saw(c.z - 25, 7.5)
    c.slope(15, 2).slope(15, -2).flat(60)
    levels.append((c, 8, c.z - 35))

    # Level 3: short and fast, one big drop.
    c = Course(2)
    c.flat(50).coin_row(15, 3)
    c.slope(25, 5).flat(15).coin_row(c.z - 13, 4)
    c.gap(10, land_y=1).slope(20, -1).flat(70).coin_row(c.z - 60, 5, spacing=4)
    levels.append((c, 8, c.z - 30))

    # Levels 4 to 22: the same pieces, mixed and sized by a fixed recipe per level, each course
    # about as long as a fast run covers in a little over half its time goal.
    for index in range(3, len(TIME_GOALS)):
        levels.append(generated_course(index))
    return levels


TIME_GOALS = [35, 25, 15, 20, 33, 37, 39, 40, 38, 37, 35, 50, 36, 32, 36, 60, 45, 33, 38, 60, 63, 64]


class Recipe:
    # A small deterministic generator, so a course never changes between builds.
    def __init__(self, seed):
        self.state = seed * 2654435761 % 4294967296 or 1

    def next(self):
        self.state = (self.state * 1103515245 + 12345) % 2147483648
        return self.state / 2147483648.0

    def pick(self, lo, hi):
        return lo + (hi - lo) * self.next()


def generated_course(index):
    r = Recipe(index + 1)
    c = Course(index)
    c.flat(100).coin_row(15, 4)  # long enough to reach top speed before the first piece
    goal_length = TIME_GOALS[index] * 0.55 * 23
    features = 0
    while c.z < goal_length - 80 or features < 2:
        kind = int(r.next() * 5)
        if kind == 0:  # a hill with coins on its crest
            rise, run = r.pick(2, 4.5), r.pick(18, 26)
            c.slope(run, rise).flat(10).coin_row(c.z - 8, 3).slope(run, -rise)
        elif kind == 1:  # a kicker over a spike pit, landing a little lower
            rise, gap = r.pick(2, 3), r.pick(8, 13)
            c.slope(14, rise).gap(gap, land_y=rise - 1).slope(16, -(rise - 1))
        elif kind == 2:  # a plateau and a drop over a pit
            h, gap = r.pick(3, 5), r.pick(8, 12)
            c.slope(22, h).flat(15).coin_row(c.z - 13, 4).gap(gap, land_y=h / 2).slope(20, -h / 2)
        elif kind == 3:  # steps up, then a long slope down
            c.slope(10, 1.5).flat(10).slope(10, 1.5).flat(10).coin_row(c.z - 9, 3).slope(24, -3)
        else:  # a straight with a saw hanging over it
            c.flat(40).coin_row(c.z - 36, 5, spacing=3.5)
            c.saw(c.z - 20, r.pick(7, 8))
        c.flat(r.pick(25, 45)).coin_row(c.z - 20, 3)
        features += 1
    c.flat(70)
    return c, 8, c.z - 35


def ground_height(course):
    # Height of the running surface at z, from the pieces of the course.
    def at(z):
        best = 0.0
        for o in course.objects:
            if not o["name"].startswith(("Ground", "Slope")):
                continue
            cz = o["position"][2]
            size = o["components"][0]["size"]
            ang = math.radians(-o.get("rotation", [0])[0])
            half = size[2] / 2 * math.cos(ang)
            if cz - half <= z <= cz + half:
                top = o["position"][1] + math.cos(ang) * 0.5 + math.tan(ang) * (z - cz)
                best = max(best, top)
        return best
    return at
