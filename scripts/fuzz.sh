#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the same time, all at once, each from its seed corpus
# in fuzz/corpus/<target>/ (read only: what a run finds goes to the build folder). Fails when any
# target fails (a crash, a broken check, a leak, a time-out); its log and the input that broke it
# are shown. Prints the edges each target covered.
#   scripts/fuzz.sh [build folder (build-fuzz)] [seconds per target (60)]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-fuzz}"
seconds="${2:-60}"
list="$build/fuzz/targets.txt"
if [ ! -s "$list" ]; then
  echo "no fuzz targets in $list: configure $build with -DBROVANITE_FUZZ=ON (see the README)" >&2
  exit 1
fi
work="$build/fuzz/runs"
rm -rf "$work"
mkdir -p "$work"

pids=()
names=()
while read -r name max_len; do
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/" \
    "$work/$name/corpus" "fuzz/corpus/$name" >"$work/$name/log" 2>&1 &
  pids+=("$!")
  names+=("$name")
done <"$list"

failed=0
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then
    edges="$(grep -o 'cov: [0-9]*' "$work/$name/log" | tail -n 1 | cut -d' ' -f2)"
    echo "fuzz $name: passed, ${edges:-?} edges"
  else
    failed=1
    echo "fuzz $name: FAILED" >&2
    tail -n 60 "$work/$name/log" >&2
    for input in "$work/$name/artifacts/"*; do
      [ -f "$input" ] && { echo "input $input:" >&2; od -c "$input" | head -n 20 >&2; }
    done
  fi
done
exit "$failed"
