#!/usr/bin/env bash
# Runs the fuzz targets by hand: scripts/fuzz.sh [TARGET|all] [SECONDS] (all targets, 60 seconds each, by default).
# Builds the sanitizer configuration with Clang into build-fuzz/ (or $TOLLANBY_FUZZ_BUILD_DIR). Inputs that reach new
# code are kept in BUILD/corpus/TARGET beside the seeds of tests/fuzz/corpus/TARGET. A crash, hang, leak or sanitizer
# report stops the target, leaves its input in BUILD/artifacts/TARGET and fails the script; once the fault is fixed,
# keep that input in tests/fuzz/regressions/TARGET, where every test run replays it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLANBY_FUZZ_BUILD_DIR:-$top/build-fuzz}
targets=(delimited import photo ini cipher update sis)

usage() { echo "usage: fuzz.sh [TARGET|all] [SECONDS]; targets: ${targets[*]}" >&2; exit 2; }
[[ $# -le 2 ]] || usage
chosen=${1:-all}
seconds=${2:-60}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
if [[ "$chosen" != all ]]; then
  [[ " ${targets[*]} " == *" $chosen "* ]] || usage
  targets=("$chosen")
fi

"$top/scripts/install-deps.sh" >/dev/null
"$top/scripts/configure-sanitizers.sh" "$build" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LC_ALL=C.UTF-8 TZ=UTC
failed=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  max_len=4096
  [[ $target == photo ]] && max_len=65536
  echo "fuzz.sh: $target for $seconds s" >&2
  if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" \
      "$build/corpus/$target" "$top/tests/fuzz/corpus/$target" 2> "$build/artifacts/$target.log"; then
    failed+=("$target")
    tail -n 60 "$build/artifacts/$target.log" >&2
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+.*DONE" "$build/artifacts/$target.log" >&2 || true
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz.sh: a fault was found in: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
