#!/usr/bin/env bash
# The venue drawing figures: for each generated venue, frames per second at 1280 x 720 on the
# software GL renderer from start position 1 and from the trackside camera covering it, draw
# calls per frame and the peak resident memory of a process that loaded that venue alone.
# Usage: bench/venue_figures.sh [build folder]   (needs bench_venue built in it)
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_venue"
if [ ! -x "$bin" ]; then
    echo "no $bin: build it with cmake --build $build --target bench_venue" >&2
    exit 1
fi
export SDL_VIDEODRIVER=offscreen
printf '%-6s %-7s %10s %12s %10s\n' venue view fps draws/frame peak-MB
for venue in 0 1 2 3 4 5 6; do
    for kind in 0 1; do
        "$bin" --benchmark_filter="BM_Venue/${venue}/${kind}/" --benchmark_format=console \
            2>/dev/null | awk -v k="$kind" '
            / fps=/ {
                fps = ""; draws = ""; peak = ""; label = ""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^fps=/) { fps = substr($i, 5) }
                    if ($i ~ /^draws=/) { draws = substr($i, 7) }
                    if ($i ~ /^peakMB=/) { peak = substr($i, 8) }
                    if ($i ~ /^T[A-G]$/) { label = $i }
                }
                printf "%-6s %-7s %10s %12s %10s\n", label, (k == 0 ? "start" : "camera"), fps, draws, peak
            }'
    done
done
