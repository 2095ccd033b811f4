#!/usr/bin/env bash
# Installs what is needed, builds Brovanite three times (normal, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets with clang) and runs every test: all tests on the
# normal build, under a virtual X display for the desktop end-to-end tests, the unit and component
# tests on the sanitizer build, and every fuzz target for a minute, all at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBROVANITE_SANITIZE=ON -DBROVANITE_GTK=OFF -DBROVANITE_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L unit --timeout 300

CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBROVANITE_FUZZ=ON \
  -DBROVANITE_GTK=OFF -DBROVANITE_TESTS=OFF -DBROVANITE_BENCH=OFF
cmake --build build-fuzz -j "$jobs"
scripts/fuzz.sh build-fuzz 60
