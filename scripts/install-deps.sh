#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need. Safe to run again.
# Waits up to five minutes for another package manager (an update or install running beside
# this one) to let go of its lock instead of failing at once.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
LOCK_WAIT=300

# apt-get waits for dpkg's locks by itself, but not for the package lists' or the download
# folder's: on those it is run again while another apt holds them.
apt_get() {
  local deadline=$((SECONDS + LOCK_WAIT)) log rc
  log=$(mktemp)
  for (( ; ; )); do
    rc=0
    $SUDO env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT "$@" 2>&1 | tee "$log" || rc=$?
    if [ $rc = 0 ] || ! grep -q '^E: Could not get lock' "$log" || [ $SECONDS -ge $deadline ]; then
      rm -f "$log"
      return $rc
    fi
    echo "install-deps: another package manager is running; trying again in 5 s" >&2
    sleep 5
  done
}

apt_get update
apt_get install -y --no-install-recommends \
  build-essential cmake pkg-config git ca-certificates \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri \
  libopenal-dev libopenal1 libspeexdsp-dev \
  libstb-dev liblodepng-dev libmpg123-dev libjpeg62-turbo-dev \
  libvorbis-dev libmp3lame-dev \
  console-setup-linux zlib1g-dev \
  xvfb xauth xdotool x11-utils x11-apps imagemagick openbox \
  clang libclang-rt-14-dev strace
