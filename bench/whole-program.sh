#!/usr/bin/env bash
# Whole-program cost of the player beside mpv, QMMP with its analyser and Audacious with its
# spectrum, in one interleaved run on this machine, and the ratios against the goals.
#
#   bench/whole-program.sh [reps=3]
#     WP_DURATION=60      seconds per run
#     WP_ONLY=a,b         only these runs (labels as printed)
#     WP_PERF=N           profile our runs N seconds from 10 s on (perf); breakdowns beside the logs
#     ORV_PERF_PEERS=DIR  the perf-peers harness (default ../shared/perf-peers beside the tree)
#     ORV_BUILD_DIR       build folder (default build)
#     WP_PROGRAM_DIR      program folder to measure (default the build's bin/)
#     WP_BASELINE_DIR     program folder of another build (say, before a change): each of our runs
#                         is followed by the same run of it (labels base-...), and the summary
#                         gives ours / baseline for each
#
# Builds on perf-peers: a private copy of it starts Xvfb, a private D-Bus bus, PulseAudio with a
# null sink, an HTTP server and icecast with a looping ICY station; the peers run from its HOME
# templates with their visualisers on. Beside it the demo label site serves our lists and ads,
# so our program starts as a listener's would (lists, ticker, refresh). Our runs: a track and a
# station (played with --play), the same track with the window minimised, and no playback with
# the window shown and minimised. Nothing leaves this machine. Everything started here is
# stopped by its PID at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
REPS=${1:-3}
BUILD=$(realpath "${ORV_BUILD_DIR:-build}")
PEERS_SRC=$(realpath "${ORV_PERF_PEERS:-$ROOT/../shared/perf-peers}")
WORK=$BUILD/whole-program
PEERS=$WORK/peers
PROGRAM=$WORK/program
say() { echo "whole-program: $*" >&2; }

[ -f "$PEERS_SRC/measure.py" ] || { say "perf-peers not found at $PEERS_SRC (set ORV_PERF_PEERS)"; exit 2; }
BIN=$(realpath "${WP_PROGRAM_DIR:-$BUILD/bin}")
[ -x "$BIN/orvanta" ] || { say "build the program first (scripts/build.sh)"; exit 2; }

# The peers and the tools of the harness (not needed to build or test the program).
NEED=(qmmp audacious audacious-plugins mpv pulseaudio pulseaudio-utils icecast2 xvfb dbus
      python3 python3-xlib ffmpeg sox libsox-fmt-mp3 curl)
missing=()
for p in "${NEED[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
DISP=77
while [ -e "/tmp/.X11-unix/X$DISP" ] || [ -e "/tmp/.X$DISP-lock" ]; do DISP=$((DISP + 1)); done
HTTP_PORT=$(free_port)
ICE_PORT=$(free_port)

# A private copy of perf-peers on our display and ports.
mkdir -p "$WORK"
rm -rf "$PEERS"
cp -r "$PEERS_SRC" "$PEERS"
chmod -R u+w "$PEERS"
rm -rf "$PEERS/run" "$PEERS/results" "$PEERS/homes" "$PEERS/icecast/log" "$PEERS"/icecast/*.pid
grep -rlI PERF_ROOT "$PEERS" | xargs sed -i "s#PERF_ROOT#$PEERS#g"
grep -rlI -e ':77' -e '18081' -e '18000' "$PEERS" --include='*.py' --include='*.sh' --include='*.xml' |
  xargs sed -i -e "s#:77\\b#:$DISP#g" -e "s#18081#$HTTP_PORT#g" -e "s#18000#$ICE_PORT#g"
MEDIA_CACHE=$WORK/media
if [ ! -f "$MEDIA_CACHE/test128.mp3" ]; then
  mkdir -p "$PEERS/media"
  (cd "$PEERS" && ./make_media.sh >/dev/null)
  rm -rf "$MEDIA_CACHE"; cp -r "$PEERS/media" "$MEDIA_CACHE"
else
  rm -rf "$PEERS/media"; cp -r "$MEDIA_CACHE" "$PEERS/media"
fi

SITE_PID=""
cleanup() {
  [ -n "$SITE_PID" ] && kill "$SITE_PID" 2>/dev/null || true
  (cd "$PEERS" && ./env.sh stop >/dev/null 2>&1) || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

(cd "$PEERS" && ./env.sh start) >&2
# Icecast runs as a user of its own: in a folder only we may enter (a private temporary folder,
# say) it cannot read its configuration, and every station run would be silent.
station=""
for _ in $(seq 30); do
  code=$(curl -s -o /dev/null --max-time 1 -w '%{http_code}' "http://127.0.0.1:$ICE_PORT/radio.mp3" || true)
  [ "$code" = 200 ] && { station=1; break; }
  sleep 0.5
done
[ -n "$station" ] || { say "icecast does not serve its station; is $PEERS readable by its user?"; exit 1; }

# The demo label site and a program folder pointing at it.
CONTENT=$BUILD/demo-content
bash scripts/make-demo-content.sh --out "$CONTENT" >/dev/null
: >"$WORK/site.out"
"$BUILD/tools/demo-site/demo-site" --root "$CONTENT" --port 0 --sntp-port 0 >"$WORK/site.out" 2>"$WORK/site.log" &
SITE_PID=$!
for _ in $(seq 100); do grep -q 'demo-site ready' "$WORK/site.out" && break; sleep 0.1; done
SITE_HTTP=$(sed -n 's/.*http=\([0-9]*\).*/\1/p' "$WORK/site.out")
SITE_SNTP=$(sed -n 's/.*sntp=\([0-9]*\).*/\1/p' "$WORK/site.out")
[ -n "$SITE_HTTP" ] || { say "the demo site did not start"; cat "$WORK/site.log" >&2; exit 1; }
BASE=http://127.0.0.1:$SITE_HTTP
bash scripts/make-demo-content.sh --out "$CONTENT" --base-url "$BASE" --no-media >/dev/null
rm -rf "$PROGRAM"; mkdir -p "$PROGRAM"
cp -a "$BIN/." "$PROGRAM/"
cp "$CONTENT/ovres/playlist.xml" "$CONTENT/ovres/radio.xml" "$CONTENT/ovres/ads.xml" "$PROGRAM/"
{
  printf '[Update]\nInterval=1\nLast=\n\n[Site]\nUrl=%s\nText=127.0.0.1:%s (demo)\n' "$BASE" "$SITE_HTTP"
  n=1
  for s in news releases artists video concerts shop forum about; do printf 'Page%d=%s/pages/%s/\n' $n "$BASE" $s; n=$((n + 1)); done
  printf '\n[Time]\nServer=127.0.0.1:%s\n' "$SITE_SNTP"
} >"$PROGRAM/options.ini"

BASELINE=""
if [ -n "${WP_BASELINE_DIR:-}" ]; then
  BASELINE=$WORK/baseline
  rm -rf "$BASELINE"; mkdir -p "$BASELINE"
  cp -a "$(realpath "$WP_BASELINE_DIR")/." "$BASELINE/"
  cp "$PROGRAM"/{playlist.xml,radio.xml,ads.xml,options.ini} "$BASELINE/"
fi

RAW=$WORK/raw-$(date +%Y%m%d-%H%M%S).jsonl
say "raw figures: $RAW"
/usr/bin/python3 bench/whole_program.py --peers "$PEERS" --program "$PROGRAM/orvanta" --display ":$DISP" \
  --out "$RAW" --logs "$WORK/logs" --reps "$REPS" --duration "${WP_DURATION:-60}" ${WP_ONLY:+--only "$WP_ONLY"} ${BASELINE:+--baseline "$BASELINE/orvanta"} ${WP_PERF:+--perf "$WP_PERF"}
