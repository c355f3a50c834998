#!/usr/bin/env bash
# Installs the built tree into a staging folder as a package would (prefix /usr), then uses the installed files:
# the admin tool's --version and init-db, the program up to its first dialog on a virtual display, the desktop
# entry, the AppStream file and the manual pages; and checks the Debian package's dependency fields.
# Usage: test_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test_install: $*" >&2; exit 1; }

staging=$work/staging
DESTDIR=$staging cmake --install "$build" --prefix /usr >/dev/null
for file in usr/bin/tollanby usr/bin/tollanby-admin usr/share/tollanby/Tollanby.html \
    usr/share/tollanby/ProductLogo.png usr/share/applications/example.quorrel.Tollanby.desktop \
    usr/share/metainfo/example.quorrel.Tollanby.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/example.quorrel.Tollanby.svg \
    usr/share/icons/hicolor/256x256/apps/example.quorrel.Tollanby.png \
    usr/share/man/man1/tollanby.1.gz usr/share/man/man1/tollanby-admin.1.gz usr/share/doc/tollanby/copyright usr/share/doc/tollanby/changelog.gz; do
  [[ -e "$staging/$file" ]] || fail "$file was not installed"
done
[[ -n $(find "$staging" -name Installation.ini -path '*/etc/tollanby/*') ]] || fail "Installation.ini was not installed"
for module in "$build"/modules/*; do
  [[ -n $(find "$staging/usr/lib" -path "*/tollanby/${module##*/}") ]] || fail "${module##*/} was not installed beside the modules"
done

# The installed programs run from anywhere and write only into the user's folders.
touch "$work/before"
cd "$work"
export TOLLANBY_DATA_DIR=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
[[ $("$staging/usr/bin/tollanby-admin" --version) == "$version" ]] || fail "the installed tollanby-admin --version is wrong"
"$staging/usr/bin/tollanby-admin" init-db "$work/school.db" >/dev/null || fail "the installed init-db failed"
[[ -s "$work/school.db" ]] || fail "init-db made no database"
[[ $(stat -c %a "$TOLLANBY_DATA_DIR" 2>/dev/null) == 700 ]] || fail "the new user's data folder was not made private"

xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  "$1" & program=$!
  for _ in $(seq 1 100); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"Database File\"" && { kill $program; exit 0; }
    sleep 0.2
  done
  kill $program; exit 1' _ "$staging/usr/bin/tollanby" || fail "the installed tollanby did not show its first dialog"
[[ -z $(find "$staging" -newer "$work/before" -type f) ]] || fail "the installed programs wrote into the installation"

desktop-file-validate "$staging/usr/share/applications/example.quorrel.Tollanby.desktop"
appstreamcli validate --no-net --pedantic "$staging/usr/share/metainfo/example.quorrel.Tollanby.metainfo.xml" >/dev/null \
  || appstreamcli validate --no-net "$staging/usr/share/metainfo/example.quorrel.Tollanby.metainfo.xml"
for page in tollanby tollanby-admin; do
  rendered=$(MANWIDTH=80 man -l "$staging/usr/share/man/man1/$page.1.gz" 2>"$work/man.err")
  [[ ! -s "$work/man.err" && "$rendered" == *NAME*"$page"* ]] || fail "man -l $page.1: $(cat "$work/man.err")"
done

# The package's dependencies: what dpkg-shlibdeps finds in the binaries, and what they load or run by name.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/tollanby_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for needed in libqt6widgets6 libqt6sql6 libcurl4 libsodium23 libturbojpeg0 libgmime-3.0-0 libqt6sql6-sqlite xdg-utils; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
for wanted in libqt6sql6-odbc libqt6sql6-psql libsane1; do
  [[ "$recommends" == *"$wanted"* ]] || fail "Recommends lacks $wanted: $recommends"
done
# Debian's default mail system delivers on this computer only: it must not come with the program.
[[ "$depends $recommends" != *mta* && "$depends $recommends" != *mail-transport-agent* ]] ||
  fail "the package pulls in a mail system: $depends; $recommends"
echo "installed, started and packaged: $deb"
echo "Depends: $depends"
echo "Recommends: $recommends"
