#!/usr/bin/env bash
# Installs dependencies, builds, and starts zynorace from the build folder.
# Arguments pass through to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build
exec ./zynorace "$@"
