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
# Every program and library in the package is stripped; the build tree's own copies keep their
# debug symbols (the same build id), for a debugger to take the symbols from.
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

# The install strips only what it builds itself; a host taken from elsewhere, or any other ELF file
# of the package, is stripped here, before the packaging-kind marker is written.
is_elf() { [ "$(od -An -tx1 -N4 "$1" | tr -d ' \n')" = "7f454c46" ]; }
while IFS= read -r -d '' file; do
  is_elf "$file" || continue
  case "$file" in
    *.so | *.so.*) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
    *) strip --remove-section=.comment --remove-section=.note "$file" ;;
  esac || fail "could not strip ${file#"$root"}"
done < <(find "$root" -type f -print0)

"$here/set-package-kind" "$program_dir/brovanite" deb
[ "$("$here/set-package-kind" "$program_dir/brovanite" --show)" = "DEB" ] ||
  fail "the staged shell did not take the DEB packaging-kind marker"

# Run-time dependencies, from the libraries the two programs link, and those of what the shell
# loads when it first needs it: the updater module it carries (the build tree's copy of it) and
# libnotify.
module="$build/libbrovanite-updater.so"
[ -f "$module" ] || fail "$module is missing: build the tree first"
mkdir -p "$stage/shlibs/debian"
printf 'Source: brovanite\n\nPackage: brovanite\nArchitecture: any\n' >"$stage/shlibs/debian/control"
depends="$(cd "$stage/shlibs" &&
  dpkg-shlibdeps -O -e"$program_dir/brovanite" -e"$program_dir/brovanite-host" -e"$module" 2>"$stage/shlibdeps.log")" ||
  { cat "$stage/shlibdeps.log" >&2; fail "dpkg-shlibdeps failed"; }
depends="${depends#shlibs:Depends=}"
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies"
depends="$depends, libnotify4"

# Manual pages and the changelog compressed as Debian keeps them (no time stamp in the gzip header).
if [ -d "$root/usr/share/man" ]; then
  find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
fi
maintainer="${BROVANITE_MAINTAINER:-Dunmoral <brovanite@dunmoral.com>}"
doc="$root/usr/share/doc/brovanite"
install -d -m 0755 "$doc"
install -m 0644 "$here/deb/copyright" "$doc/copyright"
# A version with a Debian revision is not a native package, whose changelog has the other name.
changelog="changelog.gz"
if [[ "$deb_version" == *-* ]]; then changelog="changelog.Debian.gz"; fi
changelog_date="$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")"
printf 'brovanite (%s) unstable; urgency=medium\n\n  * Brovanite %s.\n\n -- %s  %s\n' \
  "$deb_version" "$version" "$maintainer" "$changelog_date" | gzip -9n >"$doc/$changelog"
chmod 0644 "$doc/$changelog"

mkdir -p "$root/DEBIAN"
installed_size="$(du -sk --apparent-size "$root/usr" | cut -f1)"
cat >"$root/DEBIAN/control" <<EOF
Package: brovanite
Version: $deb_version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Recommends: pkexec
Section: web
Priority: optional
Description: desktop shell for a local web application
 Brovanite starts its companion program, the host, and shows the host's web
 interface in native windows. It gives the interface desktop notifications,
 one window per space with remembered positions, save dialogs, links of the
 brovanite:// scheme, a single running instance, and updates from signed
 releases.
EOF
install -m 0755 "$here/deb/postinst" "$here/deb/postrm" "$root/DEBIAN/"

deb="$out/brovanite_${deb_version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb"
