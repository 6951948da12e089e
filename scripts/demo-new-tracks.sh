#!/usr/bin/env bash
# Switches the demo site's track list to the one with three new tracks at the top (or back,
# with --undo). Press the refresh button of the player afterwards: the new tracks pop up.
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
