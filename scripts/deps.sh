#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent: packages already present are skipped; uses sudo only when not root.
set -euo pipefail

pkgs=(
  build-essential cmake ninja-build pkg-config   # compiler and build
  libsdl2-dev                                    # window, input, audio, GL context
  libx11-dev                                     # where the X server put the window
  libgl-dev libegl-dev libopengl-dev libgl1-mesa-dri  # OpenGL (libopengl-dev holds the OpenGL::OpenGL target) and Mesa's software renderer for offscreen tests
  libjpeg-dev                                    # skins and pictures (libjpeg-turbo)
  libsquish-dev                                  # DXT1/DXT3 encode and decode
  libfreetype-dev libfontconfig-dev fonts-dejavu-core  # font cells and the default font
  fonts-noto-cjk                                 # the characters of the Japanese, Chinese and Korean code pages are drawn from it
  libsecret-1-dev                                # per-user secret store for passwords
  libogg-dev libvorbis-dev                       # music decode; vorbisenc writes the generated track
  clang libclang-rt-14-dev                       # libFuzzer fuzz targets
  lld                                            # links the programs several times faster than ld
  clang-format                                   # the format check CI runs (scripts/format.sh)
  libgtest-dev libgmock-dev libbenchmark-dev     # tests and benchmarks
  libjpeg-turbo-progs                            # djpeg: tests compare our JPEG decode with it
  xvfb x11-utils twm                             # window tests: an X server, xwininfo, a small window manager
  xfonts-base                                    # the X server's fonts: SDL's message box draws with them
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
