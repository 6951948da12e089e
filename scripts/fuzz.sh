#!/usr/bin/env bash
# Runs every fuzz target (tests/fuzz) for N seconds each, with AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-asan/ (clang, libFuzzer).
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# New inputs that reach new code go to build-asan/fuzz-corpus/<target>. An input that crashes a
# target is copied to tests/fuzz/regressions/<target>/, which the normal test run replays; the
# script then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD=${ORV_FUZZ_BUILD_DIR:-build-asan}
bash scripts/setup.sh
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros   # precompiled Qt headers (cmake/QtPrecompile.cmake)
if [ ! -f "$BUILD/build.ninja" ]; then
  LAUNCHER=()
  command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORV_SANITIZE=address,undefined -DORV_FUZZ=ON "${LAUNCHER[@]}"
fi
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in tests/fuzz/corpus/*/; do TARGETS+=("$(basename "$f")"); done
fi
cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]/#/fuzz_}"
# Leaks are looked for after each input (libFuzzer's own check); not at exit, where a target's
# static QApplication is torn down after the libraries it uses.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:leak_check_at_exit=0:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
failed=()
for t in "${TARGETS[@]}"; do
  corpus="$BUILD/fuzz-corpus/$t"
  crashes="$BUILD/fuzz-crashes/$t"
  mkdir -p "$corpus" "$crashes"
  echo "== $t: ${SECONDS_EACH}s"
  if ! "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "tests/fuzz/corpus/$t" \
       "tests/fuzz/regressions/$t" > "$BUILD/fuzz-$t.log" 2>&1; then
    failed+=("$t")
    for a in "$crashes"/*; do
      [ -f "$a" ] && cp "$a" "tests/fuzz/regressions/$t/" && echo "   kept $(basename "$a") in tests/fuzz/regressions/$t/"
    done
    grep -E "ERROR|SUMMARY|FUZZ_CHECK|==[0-9]+==" "$BUILD/fuzz-$t.log" | head -20 || true
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$BUILD/fuzz-$t.log" | tr '\n' ' ' || true
  echo
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (logs: $BUILD/fuzz-<target>.log)"
  exit 1
fi
echo "all ${#TARGETS[@]} fuzz targets ran ${SECONDS_EACH}s each without a crash"
