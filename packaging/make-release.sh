#!/usr/bin/env bash
# Builds a signed Brovanite release: the Debian package at VERSION, its minisign signature and the
# release manifest latest.json that installed copies read from
# https://<update host>/downloads/brovanite/latest.json.
#
# Usage: packaging/make-release.sh VERSION KEYFILE [URL-BASE]
#
#   VERSION   the release's Semantic Versioning version; the program is built to report it
#   KEYFILE   the minisign secret key that signs releases (minisign asks for its password, if any)
#   URL-BASE  the https address the package will be published under (default:
#             https://<the tree's BROVANITE_UPDATE_HOST>/downloads/brovanite)
#
# The program is built with the public key of KEYFILE as its update key, so the release installs
# the key that its own later updates must be signed with. To publish, copy the output folder's three
# files to URL-BASE (latest.json last, once the package is in place).
#
# Environment:
#   BROVANITE_RELEASE_BUILD_DIR  build tree to build in (default: build-release in the repository);
#                                configured with Ninja when it is not configured yet, and otherwise
#                                keeps its other settings (BROVANITE_UPDATE_HOST, ...)
#   BROVANITE_RELEASE_OUT        output folder (default: dist/VERSION in the repository)
#   BROVANITE_RELEASE_NOTES      the release notes (default: "Brovanite VERSION")
set -euo pipefail
umask 022

fail() {
  echo "make-release: $*" >&2
  exit 1
}

[ $# -ge 2 ] && [ $# -le 3 ] || fail "usage: make-release.sh VERSION KEYFILE [URL-BASE]"
version="$1"
keyfile="$2"
url_base="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/.." && pwd)"
[[ "$version" =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$ ]] ||
  fail "\"$version\" is not a Semantic Versioning version"
[ -f "$keyfile" ] || fail "no key file $keyfile"
build="${BROVANITE_RELEASE_BUILD_DIR:-$repo/build-release}"
out="${BROVANITE_RELEASE_OUT:-$repo/dist/$version}"
notes="${BROVANITE_RELEASE_NOTES:-Brovanite $version}"

work="$(mktemp -d "${TMPDIR:-/tmp}/brovanite-release-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The public half of the signing key, as the program's update key.
minisign -R -s "$keyfile" -p "$work/key.pub" >/dev/null || fail "minisign could not read the key $keyfile"
pubkey="$(base64 -w0 "$work/key.pub")"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBROVANITE_TESTS=OFF \
    -DBROVANITE_BENCH=OFF >/dev/null
fi
cmake -S "$repo" -B "$build" -DBROVANITE_APP_VERSION="$version" -DBROVANITE_UPDATE_PUBKEY="$pubkey" >/dev/null
cmake --build "$build" --target brovanite-deb-programs
deb="$("$here/make-deb.sh" "$build" "$out" | tail -n 1)"
name="$(basename "$deb")"

if [ -z "$url_base" ]; then
  host="$(sed -n 's/^BROVANITE_UPDATE_HOST:[A-Z]*=//p' "$build/CMakeCache.txt" | head -n 1)"
  [ -n "$host" ] || fail "the build tree has no BROVANITE_UPDATE_HOST"
  url_base="https://$host/downloads/brovanite"
fi
[[ "$url_base" == https://* ]] || fail "the URL base must be an https address (the updater fetches nothing else)"
url_base="${url_base%/}"

# The trusted comment names the version, so that a package cannot be passed off as another release.
comment="$(printf 'timestamp:%s\tfile:%s\tversion:%s' "$(date +%s)" "$name" "$version")"
minisign -S -s "$keyfile" -m "$deb" -x "$deb.minisig" -t "$comment" >/dev/null || fail "signing failed"
minisign -V -q -p "$work/key.pub" -m "$deb" -x "$deb.minisig" || fail "the new signature does not verify"

case "$(dpkg --print-architecture)" in
  amd64) target=linux-x86_64 ;;
  arm64) target=linux-aarch64 ;;
  armhf) target=linux-armv7 ;;
  i386) target=linux-i686 ;;
  riscv64) target=linux-riscv64 ;;
  *) fail "no update target name for the architecture $(dpkg --print-architecture)" ;;
esac

python3 - "$out/latest.json" "$version" "$notes" "$target-deb" "$url_base/$name" "$deb.minisig" <<'EOF'
import base64, datetime, json, os, sys

path, version, notes, platform, url, signature_file = sys.argv[1:7]
with open(signature_file, "rb") as f:
    signature = base64.b64encode(f.read()).decode("ascii")
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {platform: {"url": url, "signature": signature}},
}
with open(path + ".tmp", "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
os.replace(path + ".tmp", path)
EOF

echo "release $version:"
echo "  $deb"
echo "  $deb.minisig"
echo "  $out/latest.json (package at $url_base/$name)"
