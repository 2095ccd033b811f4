#!/usr/bin/env bash
# Builds the Debian package of Brovanite from a configured and built build tree.
#
# Usage: packaging/make-deb.sh BUILD_DIR [OUT_DIR]
#
# Build the programs first (`cmake --build BUILD_DIR --target brovanite-deb-programs`, or use the
# `brovanite-deb` target, which does both). The package is written to OUT_DIR (default:
# BUILD_DIR/packages) as brovanite_<version>_<arch>.deb, and its path is the last line of the
# output. Its version is the tree's BROVANITE_APP_VERSION, the version the program itself reports,
# so that the updater and dpkg agree on what is installed.
#
# The staged copy of the shell, not the one in the build tree, is marked as installed from a
# Debian package: an installed copy updates itself, a copy run from the build tree does not.
#
# Environment: BROVANITE_MAINTAINER overrides the package's Maintainer field.
set -euo pipefail
umask 022

fail() {
  echo "make-deb: $*" >&2
  exit 1
}

[ $# -ge 1 ] && [ $# -le 2 ] || fail "usage: make-deb.sh BUILD_DIR [OUT_DIR]"
here="$(cd "$(dirname "$0")" && pwd)"
[ -f "$1/CMakeCache.txt" ] || fail "$1 is not a configured build tree"
build="$(cd "$1" && pwd)"
out="${2:-$build/packages}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1; }
version="$(cache_value BROVANITE_APP_VERSION)"
[ -n "$version" ] || fail "the build tree has no BROVANITE_APP_VERSION"
[ -x "$build/brovanite" ] || fail "$build/brovanite is missing: build the tree first"

# Debian orders "1.0.0~rc.1" before "1.0.0", as Semantic Versioning orders "1.0.0-rc.1"; a hyphen
# left after that would be read as a Debian revision, so such a version gets an explicit one.
deb_version="${version/-/\~}"
if [[ "$deb_version" == *-* ]]; then deb_version="$deb_version-1"; fi
arch="$(dpkg --print-architecture)"

stage="$(mktemp -d "${TMPDIR:-/tmp}/brovanite-deb-XXXXXX")"
trap 'rm -rf "$stage"' EXIT
root="$stage/root"

# The cmake that configured the tree installs it.
cmake_command="$(cache_value CMAKE_COMMAND)"
DESTDIR="$root" "${cmake_command:-cmake}" --install "$build" --prefix /usr --component brovanite --strip >"$stage/install.log" ||
  { cat "$stage/install.log" >&2; fail "cmake --install failed"; }
program_dir="$root/usr/lib/brovanite"
[ -x "$program_dir/brovanite" ] || fail "the install put no shell into /usr/lib/brovanite"
[ -x "$program_dir/brovanite-host" ] || fail "the install put no host into /usr/lib/brovanite"

"$here/set-package-kind" "$program_dir/brovanite" deb
[ "$("$here/set-package-kind" "$program_dir/brovanite" --show)" = "DEB" ] ||
  fail "the staged shell did not take the DEB packaging-kind marker"

# Run-time dependencies, from the libraries the two programs link.
mkdir -p "$stage/shlibs/debian"
printf 'Source: brovanite\n\nPackage: brovanite\nArchitecture: any\n' >"$stage/shlibs/debian/control"
depends="$(cd "$stage/shlibs" &&
  dpkg-shlibdeps -O -e"$program_dir/brovanite" -e"$program_dir/brovanite-host" 2>"$stage/shlibdeps.log")" ||
  { cat "$stage/shlibdeps.log" >&2; fail "dpkg-shlibdeps failed"; }
depends="${depends#shlibs:Depends=}"
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies"

mkdir -p "$root/DEBIAN"
installed_size="$(du -sk --apparent-size "$root/usr" | cut -f1)"
cat >"$root/DEBIAN/control" <<EOF
Package: brovanite
Version: $deb_version
Architecture: $arch
Maintainer: ${BROVANITE_MAINTAINER:-Dunmoral <brovanite@dunmoral.com>}
Installed-Size: $installed_size
Depends: $depends
Recommends: pkexec
Section: web
Priority: optional
Description: Brovanite desktop shell
 Brovanite desktop shell: runs dm-host (its sidecar), shows its UI, updates
 itself (signed).
EOF
install -m 0755 "$here/deb/postinst" "$here/deb/postrm" "$root/DEBIAN/"

deb="$out/brovanite_${deb_version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
