#!/usr/bin/env bash
# Runs the benchmarks and prints their figures beside a baseline measured in the same run.
# Usage: bench/run.sh [build folder]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${ORV_BUILD_DIR:-build}}
B="$BUILD/bench"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

echo "== Reading a 100 000-item playlist.xml (goal: read + merge + view swap at most 1.2x xmllint --stream)"
python3 bench/make_playlist.py 100000 > "$WORK/playlist.xml"
ls -l "$WORK/playlist.xml" | awk '{print "file size " $5 " bytes"}'
"$B/playlist_read_bench" "$WORK/playlist.xml"
best=""
for i in 1 2 3 4 5; do
  s=$(date +%s%N); xmllint --noout "$WORK/playlist.xml"; e=$(date +%s%N)
  ms=$(( (e - s) / 1000000 )); if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "xmllint --noout: $best ms (best of 5)"
best=""
for i in 1 2 3 4 5; do
  s=$(date +%s%N); xmllint --noout --stream "$WORK/playlist.xml"; e=$(date +%s%N)
  ms=$(( (e - s) / 1000000 )); if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "xmllint --noout --stream: $best ms (best of 5)"
XMLLINT_STREAM_MS=$best
export XMLLINT_STREAM_MS

echo "== Start-up to first paint (goals: 150 ms shipped lists, 1 s with 100 000 tracks; < 60 MB shipped)"
mkdir -p "$WORK/shipped" "$WORK/big"
cp resources/shipped/* "$WORK/shipped/"
cp resources/shipped/* "$WORK/big/"
cp "$WORK/playlist.xml" "$WORK/big/playlist.xml"
echo -n "shipped lists:   "; "$B/startup_bench" "$WORK/shipped"
echo -n "100 000 tracks:  "; "$B/startup_bench" "$WORK/big"

for extra in "$B"/*_bench; do
  case "$(basename "$extra")" in
    playlist_read_bench|startup_bench) ;;
    *) echo "== $(basename "$extra")"; "$extra" ;;
  esac
done

echo "== Audio layer timing (position vs wall clock, end sync, volume slide)"
"$B/timing_bench" 5
