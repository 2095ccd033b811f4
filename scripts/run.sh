#!/usr/bin/env bash
# Installs what is needed, builds Brovanite and runs the desktop shell with the example host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target brovanite brovanite-example-host
BROVANITE_DEV_ROOT="${BROVANITE_DEV_ROOT:-$PWD/build}" \
BROVANITE_HOST_BIN="${BROVANITE_HOST_BIN:-$PWD/build/brovanite-example-host}" \
  exec build/brovanite "$@"
