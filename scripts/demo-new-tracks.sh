#!/usr/bin/env bash
# Switches the demo site's track list to the one with three new tracks at the top (or back,
# with --undo). The player announces them in a popup after its next hourly refresh (in the demo
# the first hour ends ORV_DEMO_HOUR_IN seconds, default 120, after start-up); its refresh button
# brings them into the list at once, without the popup.
#   demo-new-tracks.sh [--undo] [CONTENT-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
FROM=playlist-more.xml
if [ "${1:-}" = "--undo" ]; then
  FROM=playlist-base.xml
  shift
fi
CONTENT=${1:-${ORV_BUILD_DIR:-build}/demo-content}
cp "$CONTENT/ovres/$FROM" "$CONTENT/ovres/playlist.xml.tmp"
mv "$CONTENT/ovres/playlist.xml.tmp" "$CONTENT/ovres/playlist.xml"
echo "The demo site now serves $FROM as /ovres/playlist.xml."
if [ "$FROM" = playlist-more.xml ]; then
  echo "The player shows the new tracks in a popup after its next hourly refresh (in the demo the"
  echo "first hour ends ORV_DEMO_HOUR_IN seconds, default 120, after start-up); its refresh button"
  echo "adds them to the list at once, without the popup."
fi
