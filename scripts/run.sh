#!/usr/bin/env bash
# Sets up, builds, makes the demo content (once), starts the demo label site on 127.0.0.1 and
# then the player pointed at it, from a demo program folder of its own. Without a display it
# starts Xvfb, saves a screenshot and tells how to watch. When the player ends, everything this
# script started ends too. Nothing here reaches past this machine.
#
#   ORV_DEMO_HOUR_IN=S  the next hour of the radio clock starts S seconds after start-up,
#                       so the hourly jingle can be seen (default 120)
#   ORV_DEMO_PORT=N     HTTP port of the demo site (default 8780; a free one when it is taken)
#   Arguments are passed to the player.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD=$(realpath "${ORV_BUILD_DIR:-build}")
CONTENT=$BUILD/demo-content
PROGRAM=$BUILD/demo-program
LOGS=$BUILD/demo-logs
HOUR_IN=${ORV_DEMO_HOUR_IN:-120}
mkdir -p "$LOGS"

PIDS=()
cleanup() {
  local i
  for (( i = ${#PIDS[@]} - 1; i >= 0; i-- )); do kill "${PIDS[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
say() { echo "run: $*"; }

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts the demo site on the given ports; sets HTTP_PORT and SNTP_PORT. False when it cannot.
start_site() {
  : >"$LOGS/site.out"
  "$BUILD/tools/demo-site/demo-site" --root "$CONTENT" --port "$1" --sntp-port "$2" \
    --sntp-next-hour-in "$HOUR_IN" --log-requests >"$LOGS/site.out" 2>"$LOGS/site.log" &
  local pid=$! n
  for n in $(seq 100); do
    if grep -q 'demo-site ready' "$LOGS/site.out"; then
      PIDS+=("$pid")
      HTTP_PORT=$(sed -n 's/.*http=\([0-9]*\).*/\1/p' "$LOGS/site.out")
      SNTP_PORT=$(sed -n 's/.*sntp=\([0-9]*\).*/\1/p' "$LOGS/site.out")
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  return 1
}

bash scripts/make-demo-content.sh --out "$CONTENT"
WANT_PORT=${ORV_DEMO_PORT:-8780}
if ! start_site "$WANT_PORT" "$((WANT_PORT + 1))"; then
  say "ports $WANT_PORT/$((WANT_PORT + 1)) are taken; using free ones"
  start_site 0 0 || { cat "$LOGS/site.log" >&2; exit 1; }
fi
BASE=http://127.0.0.1:$HTTP_PORT
if [ "$HTTP_PORT" != 8780 ]; then
  bash scripts/make-demo-content.sh --out "$CONTENT" --base-url "$BASE" >/dev/null
fi
bash scripts/demo-new-tracks.sh --undo "$CONTENT" >/dev/null
say "demo label site: $BASE (SNTP on UDP $SNTP_PORT, next hour in $HOUR_IN s); requests: $LOGS/site.log"

MAIL_PORT=$(free_port)
bash scripts/demo-mail.sh "$MAIL_PORT" "$LOGS/mail.txt" >"$LOGS/mail.out" 2>&1 &
PIDS+=("$!")

# The demo program folder: the built program with the site's lists and settings pointing here.
rm -rf "$PROGRAM"
mkdir -p "$PROGRAM"
cp -a "$BUILD/bin/." "$PROGRAM/"
cp "$CONTENT/ovres/playlist.xml" "$CONTENT/ovres/radio.xml" "$CONTENT/ovres/ads.xml" "$PROGRAM/"
cp "$CONTENT-keys/ca.pem" "$PROGRAM/demo-ca.pem"
{
  printf '[Update]\nInterval=1\nLast=\n\n[Site]\nUrl=%s\nText=127.0.0.1:%s (demo)\n' "$BASE" "$HTTP_PORT"
  n=1
  for s in news releases artists video concerts shop forum about; do printf 'Page%d=%s/pages/%s/\n' $n "$BASE" $s; n=$((n + 1)); done
  printf '\n[Time]\nServer=127.0.0.1:%s\n' "$SNTP_PORT"
  printf '\n[Mail]\nHost=127.0.0.1\nPort=%s\nUser=demo\nHelo=orvanta-demo\nSupport=support@orvanta.example\nAllowPlainAuth=true\n' "$MAIL_PORT"
  printf '\n[About]\nOutsidePage=%s/\n' "$BASE"
  printf '\n[Setup]\nPublisher=%s\nTrustedCA=%s\n' "$(cat "$CONTENT-keys/publisher.name")" "$PROGRAM/demo-ca.pem"
} >"$PROGRAM/options.ini"

HEADLESS=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$LOGS/xvfb.log" 2>&1 &
  PIDS+=("$!")
  export DISPLAY=":$n"
  HEADLESS=1
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if command -v icewm >/dev/null; then icewm >"$LOGS/wm.log" 2>&1 & PIDS+=("$!"); fi
  say "no display: the player runs on Xvfb $DISPLAY"
  # No desktop, most likely no sound server either: a private PulseAudio with a null sink
  # takes the sound, so the player plays (and its spectrum moves) instead of reporting no device.
  if [ -z "${PULSE_SERVER:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] \
     && command -v pulseaudio >/dev/null; then
    PA_DIR=$LOGS/pulse
    rm -rf "$PA_DIR" && mkdir -p "$PA_DIR"
    HOME="$PA_DIR" XDG_RUNTIME_DIR="$PA_DIR" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
      --disallow-exit --use-pid-file=no -L "module-null-sink sink_name=demo rate=44100" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$PA_DIR/native" >"$LOGS/pulse.log" 2>&1 &
    PIDS+=("$!")
    for _ in $(seq 50); do [ -S "$PA_DIR/native" ] && break; sleep 0.1; done
    if [ -S "$PA_DIR/native" ]; then
      # No SDL driver is named: with a server answering, the player uses its own PulseAudio output.
      export PULSE_SERVER="unix:$PA_DIR/native" PULSE_CLIENTCONFIG=/dev/null
      say "no sound server: the sound goes to a private PulseAudio null sink"
    fi
  fi
fi

say "starting the player from $PROGRAM"
"$PROGRAM/orvanta" "$@" &
PLAYER=$!
PIDS+=("$PLAYER")

if [ -n "$HEADLESS" ]; then
  sleep 10
  SHOT=$BUILD/demo-screenshot.png
  if kill -0 "$PLAYER" 2>/dev/null && import -window root "$SHOT" 2>/dev/null; then
    say "screenshot: $SHOT"
  fi
  say "more screenshots: DISPLAY=$DISPLAY import -window root shot.png"
  if command -v x11vnc >/dev/null; then
    VNC_PORT=$(free_port)
    x11vnc -display "$DISPLAY" -localhost -rfbport "$VNC_PORT" -forever -shared -nopw -quiet >"$LOGS/vnc.log" 2>&1 &
    PIDS+=("$!")
    say "watch it live: a VNC viewer on 127.0.0.1:$VNC_PORT (e.g. 'vncviewer 127.0.0.1::$VNC_PORT'; from elsewhere tunnel it with ssh -L)"
  else
    say "to watch it live, install x11vnc and a VNC viewer"
  fi
fi
say "new tracks: bash scripts/demo-new-tracks.sh within $HOUR_IN s; they pop up after the hourly refresh (the refresh button adds them without a popup)"
say "mail sent from the player: $LOGS/mail.txt"
say "the player runs until you close it with its menu entry \"Закрыть\" (or Ctrl+C here)"
wait "$PLAYER" || true
