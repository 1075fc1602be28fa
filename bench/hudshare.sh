#!/usr/bin/env bash
# The displays' share of the program's frame work in a race: perf samples with call stacks of
# the race test entry on the offscreen GL driver (Mesa's software renderer), CARS cars driven by
# the AI at 1280 x 720, frames unlimited.
#
#   bench/hudshare.sh [-s SECONDS] [-c CARS] [-v VIEW] BUILD
#
# Prints the main thread's share of all samples and, of the main thread's samples, the share
# inside the frame, the 3D scene, the HUD pass (DrawRaceHud) and the interface drawing
# (DrawInterface: the HUD's buttons, the message lines and any menu). The software renderer's
# rasteriser threads are counted in the total only.
set -euo pipefail
seconds=30
cars=20
view=0
usage="usage: $0 [-s SECONDS] [-c CARS] [-v VIEW] BUILD"
while getopts "s:c:v:" opt; do
    case $opt in
        s) seconds=$OPTARG ;;
        c) cars=$OPTARG ;;
        v) view=$OPTARG ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
build=$(cd "$1" && pwd)
command -v perf >/dev/null || { echo "perf is not installed" >&2; exit 2; }
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp -r "$build/data" "$run/data"
printf 'Game Limit FPS 0\nStart Windowed 1\nWindow 0 0 1280 720\n' >"$run/cfg.txt"
cd "$run"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZYN_PROGRAM_DIR="$run" ZYN_INSTANCE_DIR="$run" \
    timeout -s INT "$seconds" perf record -q -F 199 --call-graph dwarf,16384 -o "$run/perf.data" \
    "$build/zynorace" /race=3 /raceai=1 /track=TG1 "/racecars=$cars" "/raceview=$view" \
    >"$run/out.txt" 2>&1 || true
perf report -i "$run/perf.data" --children --sort sym -g none 2>/dev/null >"$run/report.txt"
perf report -i "$run/perf.data" --no-children --sort comm -g none 2>/dev/null >"$run/comm.txt"
share() { awk -v s="$1" '$3 == "[.]" && $4 == s { gsub("%", "", $1); print $1; exit }' "$run/report.txt"; }
main=$(awk '$2 == "zynorace" { gsub("%", "", $1); print $1; exit }' "$run/comm.txt")
frame=$(share RunFrame)
scene=$(share DrawRaceScene)
hud=$(share DrawRaceHud)
ui=$(share DrawInterface)
awk -v m="$main" -v f="${frame:-0}" -v s="${scene:-0}" -v h="${hud:-0}" -v u="${ui:-0}" -v c="$cars" 'BEGIN {
    printf "cars %d: main thread %.1f %% of all samples; of the main thread: frame %.1f %%, scene %.1f %%, HUD pass %.1f %%, interface drawing %.1f %%\n",
        c, m, 100 * f / m, 100 * s / m, 100 * h / m, 100 * u / m }'
