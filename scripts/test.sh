#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test with ctest.
# BUILD_DIR and extra cmake arguments (CMAKE_ARGS) may be set from outside.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR"
# Tests that need real pixels use Mesa's software renderer without an X server.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# A fresh build directory has no record of how long each test takes, and ctest would start the
# longest ones late; the kept seed puts them first.
cost="$BUILD_DIR/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$cost" ]; then
  mkdir -p "$(dirname "$cost")"
  grep -v '^#' tests/ctest-cost.txt > "$cost"
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" "$@"
