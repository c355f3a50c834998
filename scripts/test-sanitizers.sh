#!/usr/bin/env bash
# Builds the sanitizer configuration (Clang, AddressSanitizer and UndefinedBehaviorSanitizer) into build-asan/ (or
# $TOLLANBY_ASAN_BUILD_DIR), runs the whole test suite in it, then every fuzz target for a short while
# ($TOLLANBY_FUZZ_SECONDS, 30 by default). Any sanitizer report fails it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLANBY_ASAN_BUILD_DIR:-$top/build-asan}
"$top/scripts/install-deps.sh"
"$top/scripts/configure-sanitizers.sh" "$build"
cmake --build "$build" --parallel "$(nproc)"
# intercept_tls_get_addr=0: LeakSanitizer (LLVM 15) reads a bogus range for a dynamic TLS block once Qt's PCRE2 JIT has
# run in a process with Qt's plugins loaded, and its tracer crashes at exit ("Tracer caught signal 11"); without the
# interception it scans the static TLS only, which can only report more, never hide a leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$build" && ctest --output-on-failure --timeout 600 -j "$(nproc)")
TOLLANBY_FUZZ_BUILD_DIR="$build" "$top/scripts/fuzz.sh" all "${TOLLANBY_FUZZ_SECONDS:-30}"
