#!/usr/bin/env bash
# CPU cost of AI races, per car and simulated second, with 1, 4, 10 and 20 AI cars, and the
# real-time factor of 32 AI cars, from tools/zynrace (whole race screen: AI, rules, physics at
# 2 kHz inside the 0.01 s steps). One core, one run after another, on one venue. With -r,
# every count runs ROUNDS times, ours and the reference's in turn, and each figure is the
# median over the rounds (a load that comes and goes falls on both alike).
#
#   bench/ai_cpu.sh [-b BUILD] [-v VENUE] [-l LAPS] [-k CAR] [-r ROUNDS]
#
# Beside ours, the reference simulator of the distribution (package torcs) runs its console
# race mode with the same numbers of robot cars on a circuit of similar length, only when it is
# already installed (bench/ref_race.sh: the race file, REF_RACE and REF_SECONDS). Its column
# holds its CPU per car and simulated second at its own 500 Hz physics, the simulated seconds
# it was measured over, and ours over its figure; without the package it says "skipped";
# nothing is ever installed. Each row ends with the machine's 1-minute load while it ran (the
# lowest and highest of its rounds).
set -euo pipefail

build=build
venue="Kestle Park"
laps=2
car=VBA
rounds=1
while getopts "b:v:l:k:r:" opt; do
    case $opt in
        b) build=$OPTARG ;;
        v) venue=$OPTARG ;;
        l) laps=$OPTARG ;;
        k) car=$OPTARG ;;
        r) rounds=$OPTARG ;;
        *) echo "usage: $0 [-b BUILD] [-v VENUE] [-l LAPS] [-k CAR] [-r ROUNDS]" >&2; exit 2 ;;
    esac
done
zynrace="$build/tools/zynrace"
if [ ! -x "$zynrace" ]; then
    echo "missing $zynrace (build the zynrace target first)" >&2
    exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Our figure: "N steps (S s simulated) in C s of CPU: U us per car per simulated second".
ours() {
    local cars=$1
    (cd "$build" && taskset -c 0 "./tools/zynrace" --ai --venue "$venue" --cars "$cars" \
        --car "$car" --laps "$laps" --seconds 1200 2>&1 || true) |
        awk '/of CPU/ { gsub(/[()]/, ""); print $3, $7, $11 }'
}

source "$(dirname "${BASH_SOURCE[0]}")/ref_race.sh"

load() { cut -d' ' -f1 /proc/loadavg; }

# median FILE: the median of the numbers in FILE, or "-" when it holds none.
median()
{
    { grep -E '^[0-9.]+$' "$1" || true; } | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

span() { sort -g "$1" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print (lo == hi) ? lo : lo "-" hi }'; }

for ((r = 0; r < rounds; r++)); do
    for n in 1 4 10 20 32; do
        load >> "$tmp/load-$n"
        set -- $(ours "$n")
        echo "${1:-?}" >> "$tmp/sim-$n"
        echo "${2:-?}" >> "$tmp/cpu-$n"
        echo "${3:-?}" >> "$tmp/us-$n"
        if [ "$n" != 32 ]; then
            set -- $(ref_cost "$n")
            echo "$1" >> "$tmp/ref-$n"
            echo "$2" >> "$tmp/refsim-$n"
        fi
        load >> "$tmp/load-$n"
    done
done

echo "AI races on $venue, $car, $laps laps; CPU pinned to core 0; medians of $rounds round(s)"
printf "%6s %10s %14s %10s %14s %8s %12s\n" cars "sim s" "us/car/sim s" "ref sim s" "reference" ratio load
for n in 1 4 10 20; do
    us=$(median "$tmp/us-$n")
    ref=$(median "$tmp/ref-$n")
    [ "$ref" != - ] || ref=$(head -n 1 "$tmp/ref-$n")
    ratio=$(awk -v a="$us" -v b="$ref" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }')
    printf "%6s %10s %14s %10s %14s %8s %12s\n" "$n" "$(median "$tmp/sim-$n")" "$us" \
        "$(median "$tmp/refsim-$n")" "$ref" "$ratio" "$(span "$tmp/load-$n")"
done
paste "$tmp/sim-32" "$tmp/cpu-32" | awk '$2 + 0 > 0 { print $1 / $2 }' > "$tmp/rt-32"
rt=$(median "$tmp/rt-32")
awk -v u="$(median "$tmp/us-32")" -v rt="$rt" -v l="$(span "$tmp/load-32")" \
    'BEGIN { if (rt != "-") printf "32 cars: %s us/car/sim s, %.1f times real time (load %s)\n", u, rt, l;
             else print "32 cars: no figure" }'
