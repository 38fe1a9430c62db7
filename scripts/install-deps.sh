#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need. Safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config git ca-certificates \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri \
  libopenal-dev libopenal1 libspeexdsp-dev \
  libstb-dev liblodepng-dev libmpg123-dev libjpeg62-turbo-dev \
  libvorbis-dev libmp3lame-dev \
  console-setup-linux zlib1g-dev \
  xvfb xauth xdotool x11-utils x11-apps imagemagick \
  clang libclang-rt-14-dev
