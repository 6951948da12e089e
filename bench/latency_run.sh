#!/usr/bin/env bash
# How far the layer's reports (position, level) run ahead of the sound at the sink, on SDL's
# disk driver and on a PulseAudio null sink started here. Goal: under 10 ms.
#   bench/latency_run.sh
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${ORV_BUILD_DIR:-build}
WORK=$(mktemp -d)
PA=""
trap '[ -n "$PA" ] && kill "$PA" 2>/dev/null; rm -rf "$WORK"' EXIT

echo "== disk driver"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" "$BUILD/bench/latency_bench" disk "$WORK/out.raw"

echo "== PulseAudio null sink"
HOME="$WORK" XDG_RUNTIME_DIR="$WORK" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --use-pid-file=no -L "module-null-sink sink_name=bench rate=44100" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$WORK/native" >"$WORK/pa.log" 2>&1 &
PA=$!
for _ in $(seq 50); do [ -S "$WORK/native" ] && break; sleep 0.1; done
export PULSE_SERVER="unix:$WORK/native" PULSE_CLIENTCONFIG=/dev/null
echo "-- SDL's PulseAudio output"
SDL_AUDIODRIVER=pulseaudio "$BUILD/bench/latency_bench" pulse bench.monitor
echo "-- the layer's own PulseAudio stream"
env -u SDL_AUDIODRIVER "$BUILD/bench/latency_bench" pulse bench.monitor
