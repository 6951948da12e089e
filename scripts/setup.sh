#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: does nothing when all are there.
set -euo pipefail
PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev libxcb1-dev qt6-translations-l10n qtkeychain-qt6-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libopenmpt-dev
  libsndfile1-dev libmpg123-dev libsoxr-dev
  libsdl2-dev libpulse-dev libkissfft-dev libcurl4-openssl-dev libssl-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts
  fonts-wine fonts-dejavu-core
  # running without a display, and the demo content
  xvfb xauth x11-utils xdotool imagemagick ffmpeg sox libsox-fmt-mp3 curl openssl x11vnc
  # real peers for the tests
  icecast2 python3-aiosmtpd chrony sntp trayer icewm iproute2 libxml2-utils dbus-daemon
  pulseaudio pulseaudio-utils util-linux
  # the desktop: a private session bus, media-player and notification peers, the accessibility tree
  dbus-daemon playerctl python3-dbus python3-gi at-spi2-core python3-pyatspi
  # the secret store
  gnome-keyring
  # fuzzers (libFuzzer) and the sanitizer builds
  clang libclang-rt-14-dev llvm
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
