#!/usr/bin/env bash
# CPU cost of AI races, per car and simulated second, with 1, 4, 10 and 20 AI cars, and the
# real-time factor of 32 AI cars, from tools/zynrace (whole race screen: AI, rules, physics at
# 2 kHz inside the 0.01 s steps). One core, one run after another, on one venue.
#
#   bench/ai_cpu.sh [-b BUILD] [-v VENUE] [-l LAPS] [-k CAR]
#
# Beside ours, the reference simulator of the distribution (package torcs) runs its console
# race mode with the same numbers of robot cars on a circuit of similar length, only when it is
# already installed (bench/ref_race.sh: the race file, REF_RACE and REF_SECONDS). Its column
# holds its CPU per car and simulated second at its own 500 Hz physics, the simulated seconds
# it was measured over, and ours over its figure; without the package it says "skipped";
# nothing is ever installed. Each row ends with the machine's 1-minute load when it was done.
set -euo pipefail

build=build
venue="Kestle Park"
laps=2
car=VBA
while getopts "b:v:l:k:" opt; do
    case $opt in
        b) build=$OPTARG ;;
        v) venue=$OPTARG ;;
        l) laps=$OPTARG ;;
        k) car=$OPTARG ;;
        *) echo "usage: $0 [-b BUILD] [-v VENUE] [-l LAPS] [-k CAR]" >&2; exit 2 ;;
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

echo "AI races on $venue, $car, $laps laps; CPU pinned to core 0"
printf "%6s %10s %14s %10s %14s %8s %6s\n" cars "sim s" "us/car/sim s" "ref sim s" "reference" ratio load
for n in 1 4 10 20; do
    set -- $(ours "$n")
    sim=${1:-?}
    us=${3:-?}
    set -- $(ref_cost "$n")
    ratio=$(awk -v a="$us" -v b="$1" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }')
    printf "%6s %10s %14s %10s %14s %8s %6s\n" "$n" "$sim" "$us" "$2" "$1" "$ratio" "$(load)"
done
set -- $(ours 32)
sim=${1:-0}
cpu=${2:-0}
awk -v s="$sim" -v c="$cpu" -v u="${3:-?}" -v l="$(load)" \
    'BEGIN { if (c > 0) printf "32 cars: %s us/car/sim s, %.1f times real time (load %s)\n", u, s / c, l;
             else print "32 cars: no figure" }'
