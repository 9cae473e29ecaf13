#!/usr/bin/env python3
"""Finds and checks the input scripts that win each course (tests/data/courses/level<N>_car<C>.txt).

    course_search.py check [LEVEL...]   plays every committed script and the held throttle
    course_search.py find LEVEL CAR [--seed S] [--budget N] [--resume]
                                        searches a script; writes it when it wins with every coin
    course_search.py size               the straights (RUNOUT in game_courses.py) that bring car
                                        0's runs to 85 % of their goals
    course_search.py trim [LEVEL...]    drops moves after the finish from the committed scripts

Runs go through build/zv_course_run (headless, deterministic), several at once. A script is a set
of timed moves on top of a held throttle: flips held for a while, and brakings (throttle off,
reverse for a while, throttle on again). The search keeps the best script found: won, then every
coin, then the shortest time; while it loses, the one that got furthest. Each move it tries lands
shortly before the point where the best script fails, or anywhere once it wins. The physics is
deterministic but chaotic: a script holds for the course and car physics it was found on, and a
change to either wants the scripts found again (find --resume starts from the last best moves,
kept in /tmp).
"""
import argparse
import os
import random
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, HERE)
from game_courses import TIME_GOALS  # noqa: E402

RUNNER = os.path.join(ROOT, "build", "zv_course_run")
SCRIPTS = os.path.join(ROOT, "tests", "data", "courses")
PANEL = "/Canvas/MainPanel/"
WORKERS = int(os.environ.get("COURSE_WORKERS", "5"))


class Pool:
    """Batch-mode runners, one per worker thread."""

    def __init__(self, n=WORKERS):
        self.procs = [subprocess.Popen([RUNNER, "--batch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       text=True, bufsize=1) for _ in range(n)]

    def run_one(self, proc, level, car, text):
        proc.stdin.write("run %d %d\n%send\n" % (level, car, text))
        proc.stdin.flush()
        line = proc.stdout.readline().split()
        out = {"outcome": line[1]}
        for kv in line[2:]:
            k, v = kv.split("=")
            out[k] = v
        out["time"] = float(out["time"])
        got, total = out["coins"].split("/")
        out["coins"], out["total"] = int(got), int(total)
        out["frame"] = int(out["frame"])
        out["z"] = float(out["z"])
        return out

    def run(self, jobs):
        """jobs: list of (level, car, text); results in order."""
        results = [None] * len(jobs)
        lock = threading.Lock()
        todo = list(range(len(jobs)))

        def work(proc):
            while True:
                with lock:
                    if not todo:
                        return
                    i = todo.pop()
                results[i] = self.run_one(proc, *jobs[i])
        threads = [threading.Thread(target=work, args=(p,)) for p in self.procs]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return results

    def close(self):
        for p in self.procs:
            p.stdin.close()
            p.wait()


# A move: (kind, start frame, length in frames, extra). kind "back"/"front": a flip held;
# "brake": throttle off, reverse held `length` frames, then `extra` frames coasting; "coast": throttle
# off for `length` frames.
def compile_script(moves, shift=0):
    end = max([m[1] + m[2] + m[3] for m in moves] + [1]) + 2
    throttle = [True] * (end + 2)
    reverse = [False] * (end + 2)
    front = [False] * (end + 2)
    back = [False] * (end + 2)
    for kind, start, length, extra in moves:
        start = max(2, start + shift)
        if kind in ("back", "front"):
            arr = back if kind == "back" else front
            for f in range(start, start + length):
                arr[f] = True
        elif kind == "brake":
            for f in range(start, start + length + extra):
                throttle[f] = False
            for f in range(start, start + length):
                reverse[f] = True
        elif kind == "coast":
            for f in range(start, start + length):
                throttle[f] = False
    lines = ["1 press %sAccelerate" % PANEL]
    state = {"Accelerate": True, "Reverse": False, "FrontFlip": False, "BackFlip": False}
    for f in range(2, end + 2):
        want = {"Accelerate": throttle[f], "Reverse": reverse[f], "FrontFlip": front[f],
                "BackFlip": back[f] and not front[f]}
        for name in ("Accelerate", "Reverse", "FrontFlip", "BackFlip"):
            if want[name] != state[name]:
                lines.append("%d %s %s%s" % (f, "press" if want[name] else "release", PANEL, name))
                state[name] = want[name]
    return "\n".join(lines) + "\n"


def score(r, goal):
    if r["outcome"] == "won":
        return (2, r["coins"], -abs(r["time"] - 0.85 * goal) if r["time"] > 0.85 * goal else 0, -r["time"])
    return (0, r["z"], r["coins"], 0)


def mutate(moves, fail_frame, rng, won, stuck=False):
    moves = [list(m) for m in moves]
    # While it loses, only the moves shortly before the failure change: the ones before them
    # already got the car that far. A stuck car is only called stuck 3 s after it stopped, and it
    # tumbled before that.
    lo = 2 if won else max(2, fail_frame - (480 if stuck else 300))
    near = [m for m in moves if m[1] + m[2] + m[3] >= lo]
    op = rng.random()
    if near and op < 0.45:
        m = rng.choice(near)
        which = rng.randrange(3)
        if which == 0:
            m[1] += rng.choice([-1, 1]) * rng.randint(1, 12)
        elif which == 1:
            m[2] = max(2, m[2] + rng.choice([-1, 1]) * rng.randint(1, 10))
        else:
            m[3] = max(0, m[3] + rng.choice([-1, 1]) * rng.randint(1, 15))
    elif near and op < 0.55:
        moves.remove(rng.choice(near))
    else:
        start = rng.randint(lo, max(lo, fail_frame))
        kind = rng.choice(["back", "back", "front", "brake", "brake", "coast"])
        if kind in ("back", "front"):
            moves.append([kind, start, rng.randint(4, 45), 0])
        elif kind == "brake":
            moves.append([kind, start, rng.randint(5, 120), rng.randint(0, 60)])
        else:
            moves.append([kind, start, rng.randint(10, 120), 0])
    return [tuple(m) for m in moves]


def good(r, goal, car):
    # Shorter runs are fine: the course's last straight (RUNOUT), which a script never reaches a
    # move into, sizes car 0's time afterwards.
    return r["outcome"] == "won" and r["coins"] == r["total"] and r["time"] <= (0.93 if car == 0 else 0.97) * goal


def find(pool, level, car, seed, budget, start_moves=()):
    rng = random.Random(seed)
    goal = TIME_GOALS[level]
    best = list(start_moves)
    br = pool.run([(level, car, compile_script(best))])[0]
    bs = score(br, goal)
    evals = 1
    while evals < budget:
        cands = [mutate(best, br["frame"], rng, br["outcome"] == "won", br["outcome"] == "stuck") for _ in range(WORKERS * 2)]
        res = pool.run([(level, car, compile_script(c)) for c in cands])
        evals += len(cands)
        for c, r in sorted(zip(cands, res), key=lambda cr: score(cr[1], goal), reverse=True)[:1]:
            s = score(r, goal)
            if s >= bs:
                if s > bs:
                    print("  %5d evals: %s %.2f s coins %d/%d z=%.0f  moves=%d" % (
                        evals, r["outcome"], r["time"], r["coins"], r["total"], r["z"], len(c)), flush=True)
                best, br, bs = c, r, s
        if good(br, goal, car):
            break
    if good(br, goal, car):
        best, br = simplify(pool, level, car, best, br)
    return best, br


def simplify(pool, level, car, moves, result):
    """Drops each move that the win does not need, so the script reads as a player's inputs."""
    goal = TIME_GOALS[level]
    for m in list(moves):
        trial = [x for x in moves if x is not m]
        runs = pool.run([(level, car, compile_script(trial))])
        if good(runs[0], goal, car) and runs[0]["time"] <= result["time"] + 0.5:
            moves, result = trial, runs[0]
    return moves, result


def trim(text, last_frame):
    """Drops the moves after the finish line (the straight before it may grow later), and leaves
    the throttle held there."""
    out, throttle = [], True
    for line in text.splitlines():
        parts = line.split()
        if parts and parts[0].isdigit() and int(parts[0]) > last_frame:
            continue
        if parts and parts[-1].endswith("Accelerate"):
            throttle = parts[1] == "press"
        out.append(line)
    if not throttle:
        out.append("%d press %sAccelerate" % (last_frame, PANEL))
    return "\n".join(out) + "\n"


def script_path(level, car):
    return os.path.join(SCRIPTS, "level%02d_car%d.txt" % (level + 1, car))


def header(level, car, r):
    return ("# Level %d with car %d: wins in %.2f s of a %d s goal with %d/%d coins.\n"
            "# Frames count from 1 at the first frame of the Game scene.\n"
            % (level + 1, car, r["time"], TIME_GOALS[level], r["coins"], r["total"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=["find", "check", "trim", "size"])
    ap.add_argument("args", nargs="*", type=int)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--budget", type=int, default=1500)
    ap.add_argument("--resume", action="store_true", help="start from the best moves of the last search")
    a = ap.parse_args()
    pool = Pool()
    try:
        if a.command == "find":
            level, car = a.args[0] - 1, a.args[1]
            saved = "/tmp/course_best_%d_%d.moves" % (level + 1, car)
            start = eval(open(saved).read()) if a.resume and os.path.exists(saved) else ()
            best, r = find(pool, level, car, a.seed, a.budget, start)
            with open(saved, "w") as f:
                f.write(repr(best))
            print("level %d car %d: %s %.2f s (%.0f %% of %d s) coins %d/%d" % (
                level + 1, car, r["outcome"], r["time"], 100 * r["time"] / TIME_GOALS[level], TIME_GOALS[level],
                r["coins"], r["total"]))
            with open("/tmp/course_best_%d_%d.txt" % (level + 1, car), "w") as f:
                f.write(compile_script(best))
            if good(r, TIME_GOALS[level], car):
                os.makedirs(SCRIPTS, exist_ok=True)
                with open(script_path(level, car), "w") as f:
                    f.write(header(level, car, r) + trim(compile_script(best), r["frame"]))
                print("wrote", script_path(level, car))
        elif a.command == "size":
            # The straight before each finish that brings car 0's scripted run to 85 % of the goal.
            from game_courses import RUNOUT
            out = list(RUNOUT)
            for level in range(3, len(TIME_GOALS)):
                p = script_path(level, 0)
                if not os.path.exists(p):
                    continue
                r = pool.run([(level, 0, open(p).read())])[0]
                if r["outcome"] == "won":
                    out[level] = max(0, round(RUNOUT[level] + (0.85 * TIME_GOALS[level] - r["time"]) * 25))
            print("RUNOUT =", out)
        elif a.command == "trim":
            for level in [n - 1 for n in a.args] or range(len(TIME_GOALS)):
                for car in (0, 2):
                    p = script_path(level, car)
                    if not os.path.exists(p):
                        continue
                    text = open(p).read()
                    r = pool.run([(level, car, text)])[0]
                    trimmed = trim(text, r["frame"])
                    r2 = pool.run([(level, car, trimmed)])[0]
                    if r2 == r:
                        with open(p, "w") as f:
                            f.write(trimmed)
                    print("level %d car %d: %s -> %s" % (level + 1, car, r["time"], r2["time"]))
        else:
            levels = [n - 1 for n in a.args] or range(len(TIME_GOALS))
            jobs = []
            for level in levels:
                jobs.append((level, 0, "1 press %sAccelerate\n" % PANEL))
                for car in (0, 2):
                    p = script_path(level, car)
                    jobs.append((level, car, open(p).read() if os.path.exists(p) else "# none\n"))
            res = pool.run(jobs)
            for i, level in enumerate(levels):
                held, c0, c2 = res[3 * i:3 * i + 3]
                g = TIME_GOALS[level]
                print("level %2d goal %2d | held: %-7s %6.2f s %2d/%2d | car0: %-7s %6.2f s (%3.0f %%) %2d/%2d | "
                      "car2: %-7s %6.2f s %2d/%2d" % (
                          level + 1, g, held["outcome"], held["time"], held["coins"], held["total"],
                          c0["outcome"], c0["time"], 100 * c0["time"] / g, c0["coins"], c0["total"],
                          c2["outcome"], c2["time"], c2["coins"], c2["total"]))
    finally:
        pool.close()


if __name__ == "__main__":
    main()
