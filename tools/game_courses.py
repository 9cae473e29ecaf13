"""The 22 courses of the Game scene, built left to right from a few pieces (flat runs, slopes,
curved kickers, spike pits, saws) plus coins, so that they stay easy to read and to change.

Levels 1 to 3 teach: the throttle alone wins them. From level 4 on each piece asks for a skill
that full throttle lacks:
- a flip jump: a steep kicker whose lip tips the car nose-down; left alone, the car comes down
  nose or roof first and tumbles into low saws, so the back flip has to level it in the air;
- a crest saw: a rounded hill whose crest throws a full-throttle car into saws hanging over the
  far slope; braking (reverse) on the climb keeps the car low, beneath them;
- an air saw: a kicker over a pit with a saw at the top of the full-speed arc, so the jump is
  taken slower, on a lower arc.
Coins hang on the lines that take the skill: on the jump arcs and along the slow line under the
saws. The reverse only brakes below top speed, which is why the skill pieces start with a climb.
Speeds here are the cars' own (car 0 tops out at 25 m/s, car 2 at 31 m/s; see CAR_LOOKS).
"""
import math

WIDTH = 12
GRASS = (0.35, 0.55, 0.3, 1)
WOOD = (0.6, 0.5, 0.35, 1)
ROCK = (0.5, 0.48, 0.45, 1)


def box(name, center, size, rot_x=0.0, color=GRASS, trigger=False, extra=None, tag=None):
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
        self.pits = []  # (z, y, length): spike strips, their spikes as long as their trigger
        self.saws = []  # (z, y): saw blades
        self.n = 0

    def name(self, base):
        self.n += 1
        return "%s%d" % (base, self.n)

    # --- ground -------------------------------------------------------------------------------
    def flat(self, length, color=GRASS):
        if length <= 0:
            return self
        self.objects.append(box(self.name("Ground"), [0, self.y - 0.5, self.z + length / 2], [WIDTH, 1, length], color=color))
        self.z += length
        return self

    def slope(self, length, rise, color=WOOD):
        # A plank from (z, y) to (z + length, y + rise), 1 m thick below its top face.
        ang = math.atan2(rise, length)
        span = math.hypot(length, rise)
        cz = self.z + length / 2 + math.sin(ang) * 0.5
        cy = self.y + rise / 2 - math.cos(ang) * 0.5
        self.objects.append(box(self.name("Slope"), [0, cy, cz], [WIDTH, 1, span], rot_x=-math.degrees(ang), color=color))
        self.z += length
        self.y += rise
        return self

    def ramp(self, length, deg0, deg1, pieces=4, color=WOOD):
        # A curved ramp: planks whose angle turns from deg0 to deg1 (positive climbs).
        step = length / pieces
        for i in range(pieces):
            a = math.radians(deg0 + (deg1 - deg0) * (i + 0.5) / pieces)
            self.slope(step, step * math.tan(a), color=color)
        return self

    def gap(self, length, land_y=None, depth=2.0):
        # A pit with spikes at the bottom: a car that falls short is wrecked.
        low = min(self.y, self.y if land_y is None else land_y)
        self.pits.append((self.z + length / 2, low - depth, length))
        self.z += length
        if land_y is not None:
            self.y = land_y
        return self

    # --- coins and saws -----------------------------------------------------------------------
    def coin(self, z, y):
        self.coins.append((z, y))
        return self

    def coin_row(self, z0, count, spacing=3.0, height=1.0, y=None):
        for i in range(count):
            self.coins.append((z0 + i * spacing, (self.y if y is None else y) + height))
        return self

    def saw(self, z, y):
        self.saws.append((z, y))
        return self

    # --- pieces -------------------------------------------------------------------------------
    def hill(self, rise, run, top=10, coins=3):
        # Throttle-safe: a rounded hill with coins on its crest.
        self.slope(run, rise).flat(top).coin_row(self.z - top + 2, coins).slope(run, -rise)
        return self

    def pit(self, gap, rise=2.5, land_drop=1.0, coins=0):
        # Throttle-safe at speed: a short kicker over a spike pit, landing a little lower.
        self.slope(14, rise)
        lip_z, lip_y = self.z, self.y
        self.gap(gap, land_y=rise - land_drop + (self.y - rise))
        for i in range(coins):  # along the full-speed arc, over the pit
            d = gap * (i + 1) / (coins + 1)
            self.coin(lip_z + d, lip_y + 1.6 + 0.9 * math.sin(math.pi * d / gap))
        self.slope(16, -(rise - land_drop))
        return self

    def flip_jump(self, deg=40, length=16, land=80, arc=2, after=0, guards=5):
        # A steep kicker over a long pit: the lip tips the car nose-down, and a car that is not
        # levelled in the air (back flip) meets the landing nose or roof first, tumbles, and
        # strikes the low saws over the landing, which a car on its wheels passes under with
        # 0.7 m to spare. Coins hang on the arc of a car leaving the lip at ~23.5 m/s, and may
        # wait past the landing.
        base_y = self.y
        self.ramp(length, 5, deg)
        lip_z, lip_y = self.z, self.y
        ang, v = math.radians(deg * 0.9), 23.5  # the lip throws the car a little flatter
        for i in range(arc):
            d = 5.0 * (i + 1)
            self.coin(lip_z + d, lip_y + 0.9 + d * math.tan(ang) - 9.81 * d * d / (2 * (v * math.cos(ang)) ** 2))
        reach = 55 - 1.2 * max(0, deg - 43)  # where a full-speed car 0 comes down, past the lip
        self.gap(reach - 20, land_y=base_y)
        for i in range(guards):
            self.saw(lip_z + reach + 6 + 6 * i, base_y + 1.9 + 0.75)
        self.flat(land + 15, color=ROCK)
        for i in range(after):  # past the last low saw, where even a fast car is down again
            self.coin(self.z - 6 + 4 * i, base_y + 1.0)
        return self

    def crest_saw(self, low=3.9, blades=4, coins=3):
        # A rounded crest (12 degrees up to 20 down over 16 m) that throws a full-speed car some
        # 4 m over the far slope, into a chain of saws hanging there; a car at ~20 m/s or less
        # stays low, passes under them and takes the coins. Brakes only bite below top speed, so
        # the throttle has to come off before the climb.
        self.slope(20, 20 * math.tan(math.radians(12)))
        self.ramp(16, 12, -20, pieces=8)
        z0, y0, fall = self.z, self.y, math.tan(math.radians(20))
        z = z0 + 8
        for i in range(blades):
            self.saw(z, y0 - 8 * fall + 0.82 + low + 1.5 * i)
        for i in range(coins):
            d = 3 + 3.5 * i
            self.coin(z0 + d, y0 - d * fall + 1.8)
        self.slope(15, -15 * fall)
        return self

    def air_saw(self, rise=6.5, length=14, gap=16, land=50, coins=1, slow=17.0):
        # A kicker over a pit with a saw at the top of the full-speed arc: taken slower (about
        # `slow` m/s at the lip), the car flies under it, through the coins, and still clears the pit.
        self.slope(length, rise)
        lip_z, lip_y = self.z, self.y + 0.8
        ang = math.atan2(rise, length)
        v2 = 25.0 ** 2 - 2 * 9.81 * rise  # full speed, less the climb
        self.saw(lip_z + v2 * math.sin(2 * ang) / (2 * 9.81), lip_y + v2 * math.sin(ang) ** 2 / (2 * 9.81))
        for i in range(coins):
            d = 4.0 * (i + 1)
            self.coin(lip_z + d, lip_y + d * math.tan(ang) - 9.81 * d * d / (2 * (slow * math.cos(ang)) ** 2))
        self.gap(gap, land_y=self.y - rise)
        self.flat(land)
        return self

    # --- scene --------------------------------------------------------------------------------
    def build(self, start_z, finish_z, ground_at):
        kids = list(self.objects)
        kids.append(box("Start", [0, ground_at(start_z) + 2, start_z], [WIDTH, 4, 1], trigger=True))
        kids.append(box("Finish", [0, ground_at(finish_z) + 2.5, finish_z], [WIDTH, 5, 1], trigger=True))
        kids.append({"name": "FinishBanner", "position": [0, ground_at(finish_z) + 5.2, finish_z], "components": [
            {"type": "MeshRenderer", "mesh": "box", "size": [WIDTH, 0.6, 0.3], "color": [1, 1, 1, 1]}]})
        for i, (z, y) in enumerate(self.coins):
            kids.append({"prefab": "Coin", "name": "Coin%d" % (i + 1), "position": [0, round(y, 3), round(z, 3)]})
        n = 0
        for z, y, length in self.pits:
            # The spikes drawn are the deadly trigger, whatever the pit's length.
            n += 1
            size = [WIDTH, 1, round(length, 3)]
            kids.append({"prefab": "Hazard", "name": "Hazard%d" % n, "position": [0, round(y, 3), round(z, 3)],
                         "components": [{"type": "BoxCollider", "size": size},
                                        {"type": "MeshRenderer", "size": size}]})
        for z, y in self.saws:
            n += 1
            # The level's own sound sources (tag "Audio") are muted, paused and resumed with it.
            kids.append({"prefab": "Saw", "name": "Hazard%d" % n, "position": [0, round(y, 3), round(z, 3)],
                         "children": [{"prefab": "SawWhirr", "name": "Whirr"}]})
        # Falling off the course ends the run like any hazard.
        low = min(o["position"][1] for o in self.objects)
        kids.append(box("KillZone", [0, round(low - 12, 3), 600], [60, 2, 2400], trigger=True))
        return {"name": "Level%d" % (self.index + 1), "active": False, "children": kids}


TIME_GOALS = [35, 25, 15, 20, 33, 37, 39, 40, 38, 37, 35, 50, 36, 32, 36, 60, 45, 33, 38, 60, 63, 64]


# Metres of straight before each finish line, past the last piece: they size a good run with the
# slowest car to about 85 % of the time goal (car 0 covers 25 m in a second at full speed).
RUNOUT = [0, 0, 0, 152, 229, 172, 302, 199, 169, 134, 97, 100, 0, 39, 169, 338, 0, 0, 102, 136, 59, 267]


def level_profiles():
    """Each level as (course, start z, finish z)."""
    levels = []
    for index, make in enumerate(COURSES):
        c = Course(index)
        make(c)
        c.flat(RUNOUT[index])
        levels.append((c, 8, c.z - 30))
    return levels


def level1(c):
    # Teaching: hold the throttle. Rolling hills, one short pit.
    c.flat(80).coin_row(15, 5)
    c.hill(3, 20).flat(40).coin_row(c.z - 35, 4)
    c.pit(12, coins=2).flat(60).coin_row(c.z - 50, 5)
    c.hill(4, 25, coins=4).flat(120).coin_row(c.z - 100, 5, spacing=5)
    c.hill(2.5, 18).flat(100).coin_row(c.z - 80, 4, spacing=6)
    c.pit(10, rise=2).flat(150)


def level2(c):
    # Teaching: jumps at speed, coins in the air.
    c.flat(90).coin_row(15, 4)
    c.pit(14, rise=3, coins=3).flat(50).coin_row(c.z - 40, 4)
    c.hill(4, 20).flat(60)
    c.pit(16, rise=3, coins=3).flat(100).coin_row(c.z - 80, 4, spacing=5)
    c.hill(3, 18).flat(100)


def level3(c):
    # Teaching: short and fast, one big drop.
    c.flat(80).coin_row(15, 3)
    c.slope(25, 5).flat(15).coin_row(c.z - 13, 4)
    c.gap(10, land_y=1).slope(20, -1).flat(80).coin_row(c.z - 70, 5, spacing=4)
    c.pit(12, coins=2).flat(60)


# Levels 4 to 22 as a row of pieces, with a straight between each two: F<deg> a flip jump with a
# kicker of that steepness (steeper: longer in the air and a shorter flip to land), C<low> a crest
# saw whose lowest blade hangs that high over the slow line's rest height (lower: slower), A<speed>
# an air saw whose coins sit on the arc of a car leaving the lip at that speed, P a throttle-safe
# pit and H a hill. Difficulty rises with the steepness, the tighter saws and the pieces per second.
SKILL = [
    "F38",
    "P C4.4 H F38",
    "A17 F39 C4.4",
    "F40 C4.3 P A17",
    "C4.3 A17 F40 C4.3",
    "A17 C4.2 F41 P",
    "F42 C4.2 A16.5 F41",
    "C4.1 F42 A16.5 C4.1",
    "F42 A16.5 C4.1 F43 C4.1 P",
    "A16 F44 C4.0 F43",
    "C4.0 F44 A16 C4.0",
    "F45 C4.0 A16 C4.0",
    "F45 C4.0 A16 F45 C3.9 A16",
    "C3.9 F46 A16 C3.9 F46",
    "F46 C3.9 A16 F46",
    "A16 C3.9 F47 C3.8",
    "F46 C3.9 A16 F47 C3.8 A15.5 F47",
    "C3.8 F47 A15.5 C3.8 F48 A15.5 C3.8",
    "F48 C3.8 A15.5 F48 C3.8 A15.5 F48",
]


def skill_course(spec):
    def make(c):
        c.flat(70).coin_row(15, 3)
        for n, piece in enumerate(spec.split()):
            kind, arg = piece[0], float(piece[1:]) if len(piece) > 1 else None
            if kind == "F":
                c.flip_jump(deg=arg, land=40)
            elif kind == "C":
                c.flat(20).crest_saw(low=arg)
            elif kind == "A":
                if n:  # a rise to lose top speed on, so that the brakes bite before the kicker
                    c.slope(20, 2)
                c.air_saw(slow=arg)
            elif kind == "P":
                c.pit(13, coins=2)
            elif kind == "H":
                c.hill(3, 20)
            c.flat(30)
    return make


COURSES = [level1, level2, level3] + [skill_course(spec) for spec in SKILL]


def ground_height(course):
    # Height of the running surface at z, from the pieces of the course.
    def at(z):
        best = None
        for o in course.objects:
            if not o["name"].startswith(("Ground", "Slope")):
                continue
            cz = o["position"][2]
            size = o["components"][0]["size"]
            ang = math.radians(-o.get("rotation", [0])[0])
            half = size[2] / 2 * math.cos(ang)
            if cz - half <= z <= cz + half:
                top = o["position"][1] + math.cos(ang) * 0.5 + math.tan(ang) * (z - cz)
                best = top if best is None else max(best, top)
        return 0.0 if best is None else best
    return at
