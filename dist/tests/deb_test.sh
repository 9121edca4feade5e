#!/usr/bin/env bash
# The Debian package as a user gets it: lintian finds no error in it (its
# warnings are shown), dpkg installs it into a scratch root, and the
# installed programs run from there: --version, a key script through the
# installed sonatrix-sim on the installed example melody, and a C program
# built against the installed library with pkg-config.
# Usage: dist/tests/deb_test.sh out/sonatrix_VERSION_ARCH.deb
set -euo pipefail
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb: FAIL: $*" >&2; exit 1; }

lintian --info "$deb" >"$work/lintian" 2>&1 || true
grep -E '^(E|W):' "$work/lintian" | sed 's/^/deb: lintian: /' || true
if grep -q '^E:' "$work/lintian"; then fail "lintian reports errors"; fi

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(fakeroot)
# The scratch root has no libc of its own: the dependencies are the machine's.
"${as_root[@]}" dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" \
  >"$work/dpkg" 2>&1 || { cat "$work/dpkg"; fail "dpkg could not install it"; }
"${as_root[@]}" dpkg --root="$root" -s sonatrix | grep -q '^Status: install ok installed' ||
  fail "dpkg does not count it installed"

version=$(dpkg-deb -f "$deb" Version)
for program in sonatrix sonatrix-sim sonatrix-render sonatrix-convert; do
  [ "$(env -u DISPLAY "$root/usr/bin/$program" --version)" = "$program $version" ] ||
    fail "$program --version"
  [ -s "$root/usr/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
done
share=$root/usr/share
for f in applications/sonatrix.desktop metainfo/sonatrix.metainfo.xml mime/packages/sonatrix.xml \
  icons/hicolor/128x128/apps/sonatrix.png sonatrix/help.txt sonatrix/examples/ODE.MUS \
  doc/sonatrix/copyright; do
  [ -s "$share/$f" ] || fail "no $f"
done
desktop-file-validate "$share/applications/sonatrix.desktop" || fail "the desktop entry is not valid"
# Its warnings are shown (the id is no reverse domain name: there is no domain).
appstreamcli validate --no-net "$share/metainfo/sonatrix.metainfo.xml" >"$work/appstream" 2>&1 || true
grep -E '^[EW]:' "$work/appstream" | sed 's/^/deb: appstream: /' || true
if grep -q '^E:' "$work/appstream"; then fail "the AppStream record has errors"; fi

# The installed sim opens the installed example and saves it under a new
# name: the bytes come back the same.
mkdir "$work/c"
cp "$share/sonatrix/examples/ODE.MUS" "$work/c/"
printf 'wait 300\ntap F2\nwait 100\n' >"$work/save.txt"
for _ in $(seq 12); do echo 'tap Backspace' >>"$work/save.txt"; done
printf 'type copy\ntap Enter\nwait 300\ntap F10\nwait 300\n' >>"$work/save.txt"
(cd / && "$root/usr/bin/sonatrix-sim" --open "$work/c/ODE.MUS" "$work/save.txt") ||
  fail "the installed sonatrix-sim failed"
cmp -s "$work/c/ODE.MUS" "$work/c/COPY.MUS" || fail "the installed sim did not load and save the example"
"$root/usr/bin/sonatrix-render" "$work/c/ODE.MUS" -o "$work/ode.wav" || fail "sonatrix-render"

# A C program against the installed library, found by pkg-config.
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$root/usr/lib" -name sonatrix-musicdrv.pc)")
export PKG_CONFIG_SYSROOT_DIR=$root
# shellcheck disable=SC2046
cc -o "$work/play_melody" "$share/sonatrix/examples/play_melody.c" \
  $(pkg-config --cflags --libs sonatrix-musicdrv) || fail "the example does not build against the library"
SDL_AUDIODRIVER=dummy "$work/play_melody" --version 2>/dev/null | grep -q '^play_melody ' ||
  fail "the example built against the library does not run"
echo "deb: $(basename "$deb") installs; its programs, man pages, desktop files and library work"
