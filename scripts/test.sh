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
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" "$@"
