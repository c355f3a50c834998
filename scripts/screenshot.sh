#!/usr/bin/env bash
# Takes a screenshot of the built program on a virtual X display, once its main window shows.
# Usage: scripts/screenshot.sh OUTPUT.png [PROGRAM ARGUMENTS...]
# Uses $TOLLANBY_DATA_DIR as the data folder (default: a fresh temporary one with a new database).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLANBY_BUILD_DIR:-$top/build}
fail() { echo "screenshot.sh: $*" >&2; exit 1; }

[[ $# -ge 1 ]] || { echo "usage: screenshot.sh OUTPUT.png [ARGUMENTS...]" >&2; exit 2; }
output=$(realpath -m "$1")
shift
[[ -x "$build/bin/tollanby" ]] || fail "$build/bin/tollanby is not built; run scripts/build.sh first"
[[ -d "$(dirname "$output")" && -w "$(dirname "$output")" ]] || fail "cannot write into $(dirname "$output")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -z "${TOLLANBY_DATA_DIR:-}" ]]; then
  TOLLANBY_DATA_DIR="$work/data"
  mkdir -p "$TOLLANBY_DATA_DIR"
  "$build/bin/tollanby-admin" init-db "$TOLLANBY_DATA_DIR/Tollanby.db" --school-code DEMO \
    --organisation "Hillside College" >/dev/null
fi
export TOLLANBY_DATA_DIR
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

OUTPUT="$output" xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  "$0" "$@" & program=$!
  # Up to 20 seconds for the main window, whose title names the program.
  for attempt in $(seq 1 100); do
    if ! kill -0 "$program" 2>/dev/null; then
      echo "screenshot.sh: the program ended before its window showed" >&2
      exit 1
    fi
    if xwininfo -root -tree | grep -q "Tollanby v"; then
      sleep 0.5
      import -window root "$OUTPUT"
      status=$?
      kill "$program"
      wait "$program" 2>/dev/null
      exit $status
    fi
    sleep 0.2
  done
  kill "$program"
  echo "screenshot.sh: the main window did not show within 20 seconds" >&2
  exit 1' "$build/bin/tollanby" "$@" || fail "no screenshot was taken"
[[ -s "$output" ]] || fail "no screenshot was written to $output"
echo "Saved $output"
