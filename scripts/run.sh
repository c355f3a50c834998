#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tollanby. A data folder without a database gets a new one,
# as an installation would leave it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLANBY_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"

data=${TOLLANBY_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/Quorrel WA/Tollanby}
mkdir -p "$data"
if [[ ! -e "$data/Tollanby.db" && ! -e "$data/Settings.ini" ]]; then
  "$build/bin/tollanby-admin" init-db "$data/Tollanby.db"
fi
export TOLLANBY_DATA_DIR="$data"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting Tollanby on a virtual X display (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$build/bin/tollanby" "$@"
fi
exec "$build/bin/tollanby" "$@"
