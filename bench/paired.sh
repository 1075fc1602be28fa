#!/usr/bin/env bash
# Car-step cost, before and after, measured in pairs: each round runs every build once per
# case, alternating, so a load that comes and goes on the machine falls on both alike.
#
#   bench/paired.sh [-r ROUNDS] [-c] BUILD [BUILD2]
#
# BUILD folders hold bench/bench_car and bench/bench_carsteps. For each build and case (1
# and 32 cars, straight and on circles) it prints the median over the rounds of the CPU
# microseconds per car per simulated second (the fleet's CPU time per 0.01 s world step,
# over the cars, times 100) and the real-time factor of the fleet. With -c it also counts
# instructions per car step under callgrind (repeatable to the instruction): two runs of
# 100 and 300 steps after the same warm-up, their difference over 200 steps and the cars.
#
# The reference simulator of the distribution (package torcs) runs one robot car in its
# console race mode, only when it is already installed (bench/ref_race.sh: the race file,
# REF_RACE and REF_SECONDS); its CPU per simulated second at its own 500 Hz physics is printed
# after ours. Without the package that line says skipped; nothing is ever installed.
set -euo pipefail

rounds=5
callgrind=0
while getopts "r:c" opt; do
    case $opt in
        r) rounds=$OPTARG ;;
        c) callgrind=1 ;;
        *) echo "usage: $0 [-r ROUNDS] [-c] BUILD [BUILD2]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 [-r ROUNDS] [-c] BUILD [BUILD2]" >&2
    exit 2
fi
builds=("$@")
for b in "${builds[@]}"; do
    for p in bench_car bench_carsteps; do
        if [ ! -x "$b/bench/$p" ]; then
            echo "missing $b/bench/$p (build the bench targets first)" >&2
            exit 1
        fi
    done
done

cases=("1 0" "32 0" "1 1" "32 1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One timed run of one case: prints the CPU microseconds per world step.
run_case() {
    local build=$1 cars=$2 circles=$3
    "$build/bench/bench_car" --benchmark_filter="^BM_CarSteps/$cars/$circles\$" \
        --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="\"BM_CarSteps/$cars/$circles\"" '$1 == name { print $4 }'
}

for ((r = 0; r < rounds; r++)); do
    for c in "${cases[@]}"; do
        set -- $c
        for i in "${!builds[@]}"; do
            run_case "${builds[$i]}" "$1" "$2" >> "$tmp/b$i-$1-$2"
        done
    done
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Instructions per car step: (I(300 steps) - I(100 steps)) / 200 / cars.
instr() {
    local build=$1 cars=$2 circles=$3 n a b
    for n in 100 300; do
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/bench/bench_carsteps" \
            "$cars" "$circles" "$n" > /dev/null 2> "$tmp/cg-$n"
        grep -o 'Collected : [0-9]*' "$tmp/cg-$n" | awk '{ print $3 }' > "$tmp/cgn-$n"
    done
    a=$(cat "$tmp/cgn-100")
    b=$(cat "$tmp/cgn-300")
    echo $(((b - a) / 200 / cars))
}

printf '%-40s %6s %8s %14s %11s' build cars circles "us/car/sim s" realtime_x
[ $callgrind = 1 ] && printf ' %14s' "instr/car step"
printf '\n'
for i in "${!builds[@]}"; do
    for c in "${cases[@]}"; do
        set -- $c
        us=$(median "$tmp/b$i-$1-$2")
        per=$(awk -v us="$us" -v n="$1" 'BEGIN { printf "%.0f", us / n * 100 }')
        rt=$(awk -v us="$us" 'BEGIN { printf "%.1f", 10000 / us }')
        printf '%-40s %6s %8s %14s %11s' "${builds[$i]}" "$1" "$2" "$per" "$rt"
        [ $callgrind = 1 ] && printf ' %14s' "$(instr "${builds[$i]}" "$1" "$2")"
        printf '\n'
    done
done

source "$(dirname "${BASH_SOURCE[0]}")/ref_race.sh"
set -- $(ref_cost 1)
case $1 in
    skipped) echo "reference (torcs) not installed: skipped" ;;
    failed) echo "reference (torcs): its race did not run to its results" ;;
    *) echo "reference (torcs, one car): $1 us CPU per simulated second (over $2 s; load $(cut -d' ' -f1 /proc/loadavg))" ;;
esac
