#!/usr/bin/env bash
# Builds the Debian package into build-package/ (or $TOLLANBY_PACKAGE_BUILD_DIR): tollanby_VERSION_ARCH.deb, for
# /usr with the installation settings in /etc/tollanby. Install it with: apt-get install ./tollanby_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLLANBY_PACKAGE_BUILD_DIR:-$top/build-package}
"$top/scripts/install-deps.sh"
# Debian's hardening: stack protector, fortified functions, read-only relocations bound at start.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DTOLLANBY_BUILD_TESTS=OFF -DTOLLANBY_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/tollanby_*.deb
