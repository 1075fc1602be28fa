#!/usr/bin/env bash
# Runs every fuzz target built in build-fuzz (cmake -DZYN_FUZZ=ON, target fuzz_all).
#
# Default (CI): each target from a fresh corpus with a fixed seed and a fixed number of runs
# (several targets at once, one per core),
# so that a run gives the same result on every machine and a change is judged by its own
# effect. The inputs kept in tests/fuzz/regress/<name>/ (former findings) run first.
#
# FUZZ_TIME=<seconds>: explore instead, with a random seed, for that long per target, keeping
# the corpus in build-fuzz/explore/<name>/ between runs and going on after a finding; findings
# go to build-fuzz/.
# Targets can be named: scripts/fuzz.sh worldfile grid
set -euo pipefail
cd "$(dirname "$0")/.."

# A finding stops the target and fails the run (the sanitizers abort on the first error).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"

# Runs per target: about 10-30 s each on one core.
runs_for() {
  case "$1" in
    worldfile) echo 80000 ;;
    config) echo 200000 ;;
    picture) echo 40000 ;;  # writes and reads its files each run
    sprfile) echo 200000 ;;  # plays up to 4096 frames of each opened replay
    racingline) echo 100000 ;;  # lays and builds a path of up to 200 nodes each run
    fontfile) echo 35000 ;;  # makes and frees all 544 glyphs and draws the accepted ones each run
    langfile) echo 60000 ;;  # resets and checks all 1627 messages each run
    interfacecfg) echo 300000 ;;  # reads a settings stream of up to a few KB each run
    hmnfile) echo 100000 ;;  # expands each accepted body into a skeleton of up to 256 boxes
    wavfile) echo 100000 ;;  # writes the input to a file and reads it three ways each run
    oggstream) echo 60000 ;;  # decodes up to 128 KB of an accepted stream each run
    *) echo 500000 ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # The longest target starts first, so that it does not run alone at the end.
  [ -x build-fuzz/tests/fuzz/fuzz_raceaction ] && targets+=(raceaction)
  for f in build-fuzz/tests/fuzz/fuzz_*; do
    name=$(basename "$f" | sed 's/^fuzz_//')
    [ -x "$f" ] && [ "$name" != raceaction ] && targets+=("$name")
  done
fi

# One target from its fixed seed; its output goes to build-fuzz/logs/<name>.log.
run_fixed() {
  local name=$1 bin="build-fuzz/tests/fuzz/fuzz_$1" regress="tests/fuzz/regress/$1"
  local corpus="build-fuzz/corpus/$name" seeds=()
  [ -d "$regress" ] && seeds+=("$regress")
  rm -rf "$corpus"
  mkdir -p "$corpus"
  echo "-- $name: seed 1, $(runs_for "$name") runs"
  "$bin" -seed=1 -runs="$(runs_for "$name")" -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
    "$corpus" "${seeds[@]}"
}

if [ -n "${FUZZ_TIME:-}" ]; then
  for name in "${targets[@]}"; do
    bin="build-fuzz/tests/fuzz/fuzz_$name"
    regress="tests/fuzz/regress/$name"
    seeds=()
    [ -d "$regress" ] && seeds+=("$regress")
    corpus="build-fuzz/explore/$name"
    mkdir -p "$corpus"
    echo "-- $name: exploring ${FUZZ_TIME} s"
    # Fork mode keeps going after a finding; each finding is written to build-fuzz/.
    "$bin" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -max_total_time="$FUZZ_TIME" -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
      "$corpus" "${seeds[@]}"
  done
  exit 0
fi

# The fixed runs are independent: as many at once as there are cores (FUZZ_JOBS sets another
# number). Each target's summary is shown when it ends, a failing one's last lines at the end.
logs=build-fuzz/logs
mkdir -p "$logs"
jobs_max=${FUZZ_JOBS:-$(nproc)}
declare -A pids=()
failed=()
wait_one() {
  local done_pid name
  wait -n -p done_pid && rc=0 || rc=$?
  name=${pids[$done_pid]}
  unset "pids[$done_pid]"
  if [ "$rc" -eq 0 ]; then
    grep -E '^-- |^Done ' "$logs/$name.log" || true
  else
    failed+=("$name")
  fi
}
for name in "${targets[@]}"; do
  while [ ${#pids[@]} -ge "$jobs_max" ]; do wait_one; done
  run_fixed "$name" > "$logs/$name.log" 2>&1 &
  pids[$!]=$name
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done
for name in "${failed[@]}"; do
  echo "== fuzz_$name failed:"
  tail -n 60 "$logs/$name.log"
done
[ ${#failed[@]} -eq 0 ]
