#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Brovanite needs.
# Run as root (or through sudo); safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libbrotli-dev libpng-dev libzip-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev libx11-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  minisign openssl python3 curl clang-format
  xvfb xauth xdotool wmctrl xclip openbox imagemagick x11-utils dbus-x11 dbus-daemon weston xwayland
  binutils-mingw-w64-x86-64
  dpkg-dev desktop-file-utils xdg-utils lintian
  clang-16 libclang-rt-16-dev libfuzzer-16-dev
)
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
