#!/usr/bin/env bash
# Saves pictures of the main window in each of the seven skins, unfolded and folded, drawn by a
# real X server (Xvfb). Usage: scripts/screenshots.sh [output folder, default build/screenshots]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ORV_BUILD_DIR:-build}
OUT=$(realpath -m "${1:-$BUILD/screenshots}")
mkdir -p "$OUT"
[ -x "$BUILD/tests/orv_test_app" ] || bash scripts/build.sh

# A free display number.
N=90
while [ -e "/tmp/.X11-unix/X$N" ] || [ -e "/tmp/.X$N-lock" ]; do N=$((N + 1)); done
Xvfb ":$N" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$N" ] && break; sleep 0.1; done

DISPLAY=":$N" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy ORV_SHOT_DIR="$OUT" \
  "$BUILD/tests/orv_test_app" --gtest_also_run_disabled_tests --gtest_filter='SkinScreenshots.*'
ls "$OUT"
