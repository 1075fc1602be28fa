#!/usr/bin/env bash
# Frames per second of the program in a race: the race test entry on the offscreen GL driver
# (Mesa's software renderer), one car driven by the AI, in real time.
#
#   bench/racefps.sh [-s SECONDS] [-t TRACK] [-c CARS] [-v VIEW] [-g WxH] [-u] BUILD
#
# -c: cars on the grid (default 1); -v: the view mode (0 follow .. 4 custom, default the race's
# own choice); -g: a window of that size (default the program's).
# The program keeps frames at least "Min Frame Time " (10 ms) apart by default; -u writes a
# cfg.txt with "Game Limit FPS 0" so the rate is the machine's (one 1 ms sleep a frame stays).
# Runs BUILD/zynorace in a temporary copy of BUILD/data for SECONDS of real time (default
# 30) with "/race=100 /raceai=1 /track=TRACK" (default TG1), ends it with SIGTERM and prints the race
# test's own count from the debug log: frames, real seconds and frames per second over the
# whole race (start lights included), and the rate over the last 16 frames at the exit.
set -euo pipefail

seconds=30
track=TG1
unlimited=0
cars=1
view=
geometry=
usage="usage: $0 [-s SECONDS] [-t TRACK] [-c CARS] [-v VIEW] [-g WxH] [-u] BUILD"
while getopts "s:t:c:v:g:u" opt; do
    case $opt in
        s) seconds=$OPTARG ;;
        t) track=$OPTARG ;;
        c) cars=$OPTARG ;;
        v) view=$OPTARG ;;
        g) geometry=$OPTARG ;;
        u) unlimited=1 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ]; then
    echo "$usage" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
[ -x "$build/zynorace" ] || { echo "no $build/zynorace" >&2; exit 2; }

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp -r "$build/data" "$run/data"
mkdir -p "$run/instance"
if [ "$unlimited" = 1 ]; then
    printf 'Game Limit FPS 0\n' >>"$run/cfg.txt"
fi
if [ -n "$geometry" ]; then
    printf 'Start Windowed 1\nWindow 0 0 %s %s\n' "${geometry%x*}" "${geometry#*x}" >>"$run/cfg.txt"
fi
extra=()
[ -n "$view" ] && extra+=("/raceview=$view")
cd "$run"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZYN_INSTANCE_DIR="$run/instance" ZYN_PROGRAM_DIR="$run" \
    "$build/zynorace" /race=100 /raceai=1 "/track=$track" "/racecars=$cars" "${extra[@]}" >"$run/out.txt" 2>"$run/err.txt" &
pid=$!
sleep "$seconds"
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "zynorace ended with $status" >&2
    cat "$run/err.txt" >&2
fi
grep -E "Race test : [0-9]+ frames|Exit : clean up|Race test : lap" "$run/deb.log" || {
    echo "no frame count in the log" >&2
    exit 1
}
