#!/usr/bin/env bash
# Prints the audio layer's playback figures: CPU per minute against ffmpeg, RSS, first sound.
#   bench/audio_run.sh [seconds=60]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ORV_BUILD_DIR:-build}
exec "$BUILD/bench/audio_bench" "${1:-60}"
