# shellcheck shell=bash
# The reference simulator of the distribution (package torcs) in its console race mode, for
# bench/ai_cpu.sh and bench/paired.sh (sourced; they set tmp to their temporary folder).
# Nothing here installs anything: without the package every figure says "skipped".
#
# The race file comes from REF_RACE (default bench/ref_race.xml.in): "@CARS@" becomes the car
# count, "@LAPS@" the laps and the line "@DRIVERS@" one driver section per car, robots shipped
# in the package: bt 1-10, then berniw, damned and inferno 1-10 each (40 cars at most).
#
# Its loading (track, cars, robots) costs far more CPU than a lap, so by default each figure is
# the difference between a race of 1 lap and a longer one: CPU difference over the difference
# of the simulated seconds, the latter the last finisher's race time in the results file each
# race writes. With REF_SECONDS set, one race of REF_RACE runs and its whole CPU is divided by
# REF_SECONDS (loading included). HOME points into tmp while it runs, so the package's own
# defaults hold, whatever a user's ~/.torcs says, and the results land in tmp.

: "${tmp:?set tmp to a temporary folder before sourcing ref_race.sh}"
ref_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ref_template=${REF_RACE:-$ref_dir/ref_race.xml.in}
ref_robots=(bt berniw damned inferno)

# The torcs command (the package puts it in /usr/games, often not on PATH), or nothing.
ref_command()
{
    if command -v torcs > /dev/null 2>&1; then
        command -v torcs
    elif [ -x /usr/games/torcs ]; then
        echo /usr/games/torcs
    fi
}

ref_installed()
{
    dpkg-query -W -f='${Status}' torcs 2> /dev/null | grep -q 'install ok installed' &&
        [ -n "$(ref_command)" ]
}

# ref_write FILE CARS LAPS: the race file for CARS robot cars and LAPS laps.
ref_write()
{
    local file=$1 cars=$2 laps=$3 k
    : > "$tmp/ref-drivers"
    for ((k = 0; k < cars; k++)); do
        printf '    <section name="%d">\n      <attnum name="idx" val="%d"/>\n      <attstr name="module" val="%s"/>\n    </section>\n' \
            $((k + 1)) $((k % 10)) "${ref_robots[k / 10]}" >> "$tmp/ref-drivers"
    done
    awk -v cars="$cars" -v laps="$laps" -v drivers="$tmp/ref-drivers" '
        /^[ \t]*@DRIVERS@[ \t]*$/ { while ((getline line < drivers) > 0) print line; next }
        { gsub(/@CARS@/, cars); gsub(/@LAPS@/, laps); print }' "$ref_template" > "$file"
}

# ref_run NAME: runs $tmp/NAME.xml on core 0; prints its user+system CPU seconds and the race
# time of its last finisher (the results file's largest "time"), or nothing when it failed.
ref_run()
{
    local name=$1 torcs results='' f
    torcs=$(ref_command)
    mkdir -p "$tmp/ref-home"
    rm -rf "$tmp/ref-home/.torcs/results/$name"
    HOME="$tmp/ref-home" /usr/bin/time -f '%U %S' -o "$tmp/ref-time" \
        taskset -c 0 "$torcs" -r "$tmp/$name.xml" > "$tmp/ref-out" 2>&1 || return 0
    for f in "$tmp/ref-home/.torcs/results/$name"/results-*.xml; do
        [ -f "$f" ] && results=$f && break
    done
    [ -n "$results" ] || return 0
    awk -F'"' '/<attnum name="time" val="/ { if ($4 + 0 > t) t = $4 + 0 }
               END { if (t > 0) printf "%s\n", t }' "$results" > "$tmp/ref-sim"
    [ -s "$tmp/ref-sim" ] || return 0
    echo "$(awk '{ print $1 + $2 }' "$tmp/ref-time") $(cat "$tmp/ref-sim")"
}

# ref_cost CARS: microseconds of CPU per car per simulated second and the simulated seconds
# they were measured over; "skipped -" without the package, "failed -" when a race did not
# run to its results.
ref_cost()
{
    local cars=$1 short long laps
    if ! ref_installed || [ ! -f "$ref_template" ]; then
        echo skipped -
        return
    fi
    if [ "$cars" -gt $((${#ref_robots[@]} * 10)) ]; then
        echo skipped -
        return
    fi
    if [ ! -d "$tmp/ref-home/.torcs" ]; then
        # The first start copies the package's settings into HOME: not part of any figure.
        ref_write "$tmp/ref-warm.xml" 1 1
        ref_run ref-warm > /dev/null
    fi
    if [ -n "${REF_SECONDS:-}" ]; then
        ref_write "$tmp/ref-one.xml" "$cars" 1
        set -- $(ref_run ref-one)
        [ $# = 2 ] || { echo failed -; return; }
        awk -v c="$1" -v s="$REF_SECONDS" -v n="$cars" 'BEGIN { printf "%.0f %s\n", c * 1e6 / (s * n), s }'
        return
    fi
    # At least 3 more laps, and more for few cars, to keep the CPU difference well above the
    # 10 ms steps in which /usr/bin/time prints it.
    laps=$((1 + (24 + cars - 1) / cars))
    [ "$laps" -ge 4 ] || laps=4
    ref_write "$tmp/ref-short.xml" "$cars" 1
    ref_write "$tmp/ref-long.xml" "$cars" "$laps"
    short=$(ref_run ref-short)
    long=$(ref_run ref-long)
    if [ -z "$short" ] || [ -z "$long" ]; then
        echo failed -
        return
    fi
    awk -v a="$short" -v b="$long" -v n="$cars" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        if (y[2] > x[2]) printf "%.0f %.1f\n", (y[1] - x[1]) * 1e6 / ((y[2] - x[2]) * n), y[2] - x[2]
        else print "failed -" }'
}
