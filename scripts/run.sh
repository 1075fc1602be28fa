#!/usr/bin/env bash
# Installs dependencies, builds, and starts zynorace from the build folder.
# Arguments pass through to the program.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the program runs on SDL's offscreen video
# driver: it starts, draws into memory and runs until it is stopped with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are unset): running without a" \
       "visible window on the offscreen video driver; messages go to standard error, the" \
       "debug log is build/deb.log. Stop with Ctrl+C." >&2
  export SDL_VIDEODRIVER=offscreen
fi
exec ./zynorace "$@"
