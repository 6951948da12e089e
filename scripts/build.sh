#!/usr/bin/env bash
# Configures and builds into build/ (or $ORV_BUILD_DIR). The program folder is build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ORV_BUILD_DIR:-build}
# Worktrees share one compiler cache: paths below the parent folder are taken as relative. The
# precompiled headers (cmake/QtPrecompile.cmake) are cached only with this sloppiness.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}"
fi
# Qt's automoc misses headers that appear after the first build (a pull, a rebase); let it look
# again each time. It only re-runs moc where something changed.
find "$BUILD" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$BUILD" -j "$(nproc)"
