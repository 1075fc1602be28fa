#!/usr/bin/env bash
# CPU cost of AI races, per car and simulated second, with 1, 4, 10 and 20 AI cars, and the
# real-time factor of 32 AI cars, from tools/zynrace (whole race screen: AI, rules, physics at
# 2 kHz inside the 0.01 s steps). One core, one run after another, on one venue.
#
#   bench/ai_cpu.sh [-b BUILD] [-v VENUE] [-l LAPS] [-k CAR]
#
# Beside ours, the reference simulator of the distribution (package torcs) runs its console
# race mode with the same numbers of robot cars, only when it is already installed: REF_RACE
# names a race file template whose "@CARS@" is replaced by the car count (its circuit should
# be of similar length), REF_SECONDS the simulated seconds of that race. Its user+system CPU
# over REF_SECONDS and the cars is printed beside ours. Without the package, or without
# REF_RACE, those columns say "skipped"; nothing is ever installed.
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

reference() {
    local cars=$1
    if ! command -v torcs >/dev/null 2>&1 || [ -z "${REF_RACE:-}" ] || [ -z "${REF_SECONDS:-}" ]; then
        echo skipped
        return
    fi
    sed "s/@CARS@/$cars/g" "$REF_RACE" > "$tmp/race.xml"
    /usr/bin/time -f "%U %S" -o "$tmp/time" taskset -c 0 torcs -r "$tmp/race.xml" >/dev/null 2>&1 || true
    awk -v s="$REF_SECONDS" -v n="$cars" '{ printf "%.0f", ($1 + $2) * 1e6 / (s * n) }' "$tmp/time"
}

echo "AI races on $venue, $car, $laps laps; CPU pinned to core 0"
printf "%6s %14s %16s %12s\n" cars "sim s" "us/car/sim s" "reference"
for n in 1 4 10 20; do
    set -- $(ours "$n")
    printf "%6s %14s %16s %12s\n" "$n" "${1:-?}" "${3:-?}" "$(reference "$n")"
done
set -- $(ours 32)
sim=${1:-0}
cpu=${2:-0}
awk -v s="$sim" -v c="$cpu" -v u="${3:-?}" \
    'BEGIN { if (c > 0) printf "32 cars: %s us/car/sim s, %.1f times real time\n", u, s / c;
             else print "32 cars: no figure" }'
