#!/usr/bin/env python3
"""Headless AI races on every circuit configuration of the generated venues, forward and
reversed, with tools/zynrace.

For each configuration and direction: each kind and skill of the field (the five kinds of the
car table's AI mix in turn, the first round skill 4, the next 3, and so on) first drives the
laps alone, as in a qualifying; then the 20 cars race 3 laps, twice with the same seed and
frame pacing, from a grid in the order of those laps alone (fastest first, a tie in field
order), or with --grid slots in the field's order as it is (the kinds taking turns, so that
the fastest start among the slowest). A configuration passes when
  - every car takes the flag (the leader after its laps, the others at their next crossing
    of the line), none had stopped (mode 7) or was stuck when it took it,
  - no two cars stay in contact for more than 2 s while one of them still races,
  - each car's best lap lies within 10 % of the best lap of the same kind and skill alone,
  - the two races print the same results and race checksums.
It prints one line per configuration and direction (cars finished, stuck and in mode 7, the
longest contact), then the table of best laps (s) per car
kind and venue, and exits 1 when any configuration failed.

    bench/ai_races.py [--build BUILD] [--venue NAME] [--cars 20] [--laps 3] [--jobs 2]
                      [--seed 1] [--frame 16] [--forward-only] [--grid qualifying|slots]
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

# The kinds in turn, as tools/zynrace's default mix.
MIX = ["VAA", "VBA", "VDA", "VKA", "VLA"]
RESULT = re.compile(r"^\s*(\d+)\s+(Driver \d+)\s+(\S+)\s+(\d+)\s+(\S+)\s+(\S+)\s+(\d+)\s+(\d+)\s+(\S+)\s*$")
CONTACT = re.compile(r"^longest contact ([0-9.]+) s(?: \((.*)\))?")


def run(build, args):
    cmd = [os.path.join(build, "tools", "zynrace")] + args
    p = subprocess.run(cmd, cwd=build, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def seconds(text):
    if text == "-":
        return None
    m, rest = text.split(":")
    return int(m) * 60 + float(rest)


def parse(out):
    cars = []
    contact = None
    pair = ""
    for line in out.splitlines():
        m = RESULT.match(line)
        if m:
            cars.append({"pos": int(m.group(1)), "driver": m.group(2), "car": m.group(3),
                         "laps": int(m.group(4)), "time": seconds(m.group(5)),
                         "best": seconds(m.group(6)), "skill": int(m.group(7)),
                         "mode": int(m.group(8)), "stuck": m.group(9) == "yes"})
        m = CONTACT.match(line)
        if m:
            contact = float(m.group(1))
            pair = m.group(2) or ""
    return cars, contact, pair


def without_cpu(out):
    return "\n".join(l for l in out.splitlines() if "of CPU" not in l)


def one_configuration(build, venue, config, reversed_, a):
    common = ["--ai", "--venue", venue, "--config", str(config), "--laps", str(a.laps),
              "--seed", str(a.seed), "--frame", str(a.frame), "--seconds", "1800"]
    if reversed_:
        common.append("--reversed")
    name = "%s %d%s" % (venue, config, " rev" if reversed_ else "")
    field = [(MIX[i % len(MIX)], 3 if (i // len(MIX)) % 2 else 4) for i in range(a.cars)]
    solo = {}
    for key in sorted(set(field)):
        code, out = run(build, common + ["--cars", "1", "--car", key[0], "--skill", str(key[1])])
        if code == 3:
            return name, None, "not a circuit", {}
        alone, _, _ = parse(out)
        solo[key] = alone[0]["best"] if alone and code == 0 else None
    order = list(range(a.cars))
    if a.grid == "qualifying":
        order.sort(key=lambda i: (solo[field[i]] is None, solo[field[i]] or 0.0, i))
    grid = ",".join("%s:%d" % field[i] for i in order)
    race = common + ["--grid", grid, "--checksums"]
    code1, out1 = run(build, race)
    faults = []
    code2, out2 = run(build, race)
    if without_cpu(out1) != without_cpu(out2):
        faults.append("the two runs differ")
    cars, contact, pair = parse(out1)
    if code1 != 0:
        faults.append("exit %d" % code1)
    if len(cars) != a.cars:
        faults.append("%d result lines" % len(cars))
    for c in cars:
        if c["time"] is None:
            faults.append("%s (%s) did not finish (%d laps)" % (c["driver"], c["car"], c["laps"]))
        if c["mode"] == 7:
            faults.append("%s (%s) ends in mode 7" % (c["driver"], c["car"]))
        if c["stuck"]:
            faults.append("%s (%s) is stuck" % (c["driver"], c["car"]))
        ref = solo.get((c["car"], c["skill"]))
        if ref is None:
            faults.append("%s alone did not finish" % c["car"])
        elif c["best"] is None or abs(c["best"] - ref) > 0.1 * ref:
            # The race time against laps at the solo pace tells a car that lost time on every
            # lap (traffic) from one whose best lap came after an incident.
            lost = ""
            if c["time"] is not None:
                lost = ", race %.2f s = %.1f laps alone" % (c["time"], c["time"] / ref)
            faults.append("%s (%s, skill %d, place %d) best %s against %.2f alone%s" % (
                c["driver"], c["car"], c["skill"], c["pos"], c["best"], ref, lost))
    if contact is None or contact > 2.0:
        faults.append("contact %s s (%s)" % (contact, pair))
    best = {}
    for c in cars:
        if c["skill"] == 4 and c["best"] is not None:
            best[c["car"]] = min(best.get(c["car"], 1e9), c["best"])
    finished = sum(1 for c in cars if c["time"] is not None)
    stuck = sum(1 for c in cars if c["stuck"])
    mode7 = sum(1 for c in cars if c["mode"] == 7)
    summary = "finished %2d/%d  stuck %2d  mode 7 %2d  contact %.2f s" % (
        finished, a.cars, stuck, mode7, contact or 0.0)
    return name, faults, summary, {"race": best, "solo": solo}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--venue")
    ap.add_argument("--cars", type=int, default=20)
    ap.add_argument("--laps", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--frame", type=int, default=16)
    ap.add_argument("--forward-only", action="store_true")
    ap.add_argument("--grid", choices=["qualifying", "slots"], default="qualifying")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    code, out = run(build, ["--list"])
    if code != 0:
        print(out, file=sys.stderr)
        return 2
    work = []
    for line in out.splitlines():
        venue, config, reversible = line.split("|")
        if a.venue and venue.lower() != a.venue.lower():
            continue
        work.append((venue, int(config), False))
        if reversible == "1" and not a.forward_only:
            work.append((venue, int(config), True))
    failed = 0
    table = {}
    kinds = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        jobs = [pool.submit(one_configuration, build, v, c, r, a) for v, c, r in work]
        for job in concurrent.futures.as_completed(jobs):
            name, faults, summary, laps = job.result()
            if faults is None:
                print("%-28s skipped: %s" % (name, summary), flush=True)
                continue
            bests = " ".join("%s %.2f" % (k, v) for k, v in sorted(laps["race"].items()))
            print("%-28s %s  %s  best laps: %s" % (name, "ok  " if not faults else "FAIL",
                                                   summary, bests), flush=True)
            for f in faults:
                print("    " + f, flush=True)
            failed += 1 if faults else 0
            table[name] = laps["race"]
            for k in laps["race"]:
                if k not in kinds:
                    kinds.append(k)
    print()
    print("best lap (s) in the race, skill 4, per car kind")
    print("%-28s" % "venue" + "".join("%9s" % k for k in kinds))
    for name, best in table.items():
        print("%-28s" % name + "".join("%9s" % ("%.2f" % best[k] if k in best else "-")
                                       for k in kinds))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
