#!/usr/bin/env bash
# Sets up, builds and runs every test, then lists the tests that were skipped.
#   scripts/test.sh [--asan | --tsan] [ctest arguments, e.g. -R audio.]
#   --asan  the suite built with AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#           (clang; the same build holds the libFuzzer targets that scripts/fuzz.sh runs)
#   --tsan  the suite built with ThreadSanitizer, in build-tsan/
#   ORV_TEST_TARGETS="orv_test_audio ..." builds only those test programs (default: everything).
# Under CI=true a test whose outside component is missing fails instead of skipping.
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZE=""
case "${1:-}" in
  --asan) SANITIZE=address,undefined; shift ;;
  --tsan) SANITIZE=thread; shift ;;
esac
bash scripts/setup.sh
if [ -n "$SANITIZE" ]; then
  BUILD=${ORV_BUILD_DIR:-build-${SANITIZE%%,*}}
  BUILD=${BUILD/build-address/build-asan}
  BUILD=${BUILD/build-thread/build-tsan}
  if [ ! -f "$BUILD/build.ninja" ]; then
    LAUNCHER=()
    command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    EXTRA=()
    [ "$SANITIZE" = thread ] || EXTRA=(-DORV_FUZZ=ON)
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORV_SANITIZE="$SANITIZE" "${EXTRA[@]}" "${LAUNCHER[@]}"
  fi
  # Stop at the first report, with a stack, and keep going where a leak in a system library
  # would otherwise end a test.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/support/tsan.supp}
else
  BUILD=${ORV_BUILD_DIR:-build}
fi
if [ -n "${ORV_TEST_TARGETS:-}" ]; then
  [ -f "$BUILD/build.ninja" ] || ORV_BUILD_DIR=$BUILD bash scripts/build.sh
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd .. && pwd)} CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS=pch_defines,time_macros   # as scripts/build.sh
    find "$BUILD" -path '*_autogen/timestamp' -delete 2>/dev/null || true
  # shellcheck disable=SC2086
  cmake --build "$BUILD" -j "$(nproc)" --target $ORV_TEST_TARGETS
else
  ORV_BUILD_DIR=$BUILD bash scripts/build.sh
fi
cd "$BUILD"
set +e
ctest --output-on-failure --output-junit ctest-junit.xml -j "$(nproc)" "$@" 2>&1 | tee ctest.log
rc=${PIPESTATUS[0]}
set -e
# The skipped tests with the reason each gave.
python3 - ctest-junit.xml <<'PY'
import re, sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except (OSError, ET.ParseError):
    sys.exit(0)
skipped = []
for case in root.iter("testcase"):
    if case.get("status") == "skipped" or case.find("skipped") is not None:
        out = "".join(e.text or "" for e in case.iter("system-out"))
        m = re.search(r"Skipped\n(.*)", out)
        if case.get("status") == "disabled":
            continue
        skipped.append((case.get("name"), m.group(1).strip() if m else ""))
print(f"Skipped tests: {len(skipped)}")
for name, why in skipped:
    print(f"  {name}" + (f": {why}" if why else ""))
PY
exit "$rc"
