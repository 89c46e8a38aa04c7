#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (as root).
# Only asks apt when something is missing, so a second run costs nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git python3
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  pcscd libpcsclite-dev vsmartcard-vpcd
  util-linux mount
  libx11-dev libxtst-dev
  xvfb xdotool x11-utils xdg-utils imagemagick
  fonts-ipafont
  clang libclang-rt-14-dev
  e2fsprogs
  g++-mingw-w64-x86-64
  wine wine64
  file
)
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
