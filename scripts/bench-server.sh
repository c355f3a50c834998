#!/usr/bin/env bash
# Runs the record list benchmark on a PostgreSQL server of its own (on a Unix socket), as the same benchmark runs on an
# SQLite file: scripts/bench-server.sh [benchmark options]. Needs a build in build/ (scripts/build.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mktemp -d /tmp/tollanby-bench-server.XXXXXX)
trap 'bash "$top/tests/support/pg_server.sh" stop "$folder"; rm -rf "$folder"' EXIT
bash "$top/tests/support/pg_server.sh" start "$folder"
TOLLANBY_BENCH_SERVER=$folder "$top/build/bench/bench_person_list" "$@"
