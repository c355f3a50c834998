#!/usr/bin/env bash
# Configures the sanitizer build into the folder given: Clang 15 with AddressSanitizer and
# UndefinedBehaviorSanitizer everywhere, the tests and the libFuzzer targets, no benchmarks. The GCC build holds
# warnings to errors; Clang's own further warnings are shown here without failing the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: configure-sanitizers.sh BUILD_DIR}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  CC=clang-15 CXX=clang++-15 cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLLANBY_SANITIZE=ON -DTOLLANBY_BUILD_FUZZERS=ON -DTOLLANBY_BUILD_BENCH=OFF -DTOLLANBY_WARNINGS_AS_ERRORS=OFF
fi
