#!/usr/bin/env bash
# Installs dependencies, builds, and starts zynorace from the build folder.
# Arguments pass through to the program.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the program runs on SDL's offscreen video
# driver: it starts, draws into memory and runs until it is stopped with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the game and its data folder: the tests and benchmarks are built by the test command.
cmake --build build --target zynorace default_data
cd build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  # The program falls back to the offscreen driver itself and says so; this adds where to look.
  echo "run.sh: messages go to standard error, the debug log is build/deb.log." \
       "Stop with Ctrl+C." >&2
fi
exec ./zynorace "$@"
