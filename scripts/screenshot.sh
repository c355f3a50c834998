#!/usr/bin/env bash
# Takes a screenshot of the built program on a virtual X display.
# Usage: scripts/screenshot.sh OUTPUT.png [PROGRAM ARGUMENTS...]
# Uses $TOLLANBY_DATA_DIR as the data folder (default: a fresh temporary one with a new database).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLANBY_BUILD_DIR:-$top/build}
output=$(realpath -m "${1:?usage: screenshot.sh OUTPUT.png [ARGUMENTS...]}")
shift
if [[ -z "${TOLLANBY_DATA_DIR:-}" ]]; then
  TOLLANBY_DATA_DIR=$(mktemp -d)
  "$build/bin/tollanby-admin" init-db "$TOLLANBY_DATA_DIR/Tollanby.db" --school-code DEMO \
    --organisation "Hillside College" >/dev/null
fi
export TOLLANBY_DATA_DIR
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
OUTPUT="$output" xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  "$0" "$@" & program=$!
  sleep 4
  import -window root "$OUTPUT"
  kill $program' "$build/bin/tollanby" "$@" 2>/dev/null || true
echo "Saved $output"
