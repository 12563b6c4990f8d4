#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds each, starting from the seed corpus
# in fuzz/<name>/corpus when there is one. Usage: run-fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in "$build"/fuzz/*/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$(dirname "$target")")
  work=$(mktemp -d)
  [ -d "$root/fuzz/$name/corpus" ] && cp -r "$root/fuzz/$name/corpus/." "$work/"
  if "$target" -max_total_time="$seconds" -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    echo "fuzz $name: ok (${seconds}s)"
  else
    echo "fuzz $name: FAILED"; tail -40 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
