#!/usr/bin/env bash
# Size of what the Linux package installs to run the program, stripped as the package strips it:
# the launcher and the program library (target: together at most 2 MiB). Builds the package's
# Release build with packaging/build-deb.sh. Usage: bash bench/size/run.sh [BUILD FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-$PWD/build-deb}
packaging/build-deb.sh -B "$build" > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
total=0
for file in "$build/velka" "$build/libvelka-program.so"; do
  strip -o "$work/stripped" "$file"
  bytes=$(stat -c %s "$work/stripped")
  total=$((total + bytes))
  printf '%-22s %9d bytes  %7.1f KiB\n' "$(basename "$file")" "$bytes" "$(echo "$bytes / 1024" | bc -l)"
done
printf '%-22s %9d bytes  %7.1f KiB  (target <= 2048 KiB)\n' total "$total" "$(echo "$total / 1024" | bc -l)"
