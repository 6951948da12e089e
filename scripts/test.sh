#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD=${ORV_BUILD_DIR:-build}
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
