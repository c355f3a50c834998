#!/usr/bin/env bash
# Configures and builds everything into build/ (or $TOLLANBY_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLANBY_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja
cmake --build "$build" --parallel "$(nproc)"
