#!/usr/bin/env bash
# CTest's emulator for the cross-built tests: wine-run.sh <template prefix> <prefix> <program.exe> [args]
# Runs the program under Wine in <prefix>, copied once from the template. The first run starts a
# wine server that outlives each program for a while, and the prefix's services, with their output
# away from CTest's pipes: otherwise every test starts them anew and CTest waits for them to let go
# of its output, about 2.5 s per test instead of a few tens of milliseconds.
set -euo pipefail
template=$1 prefix=$2
shift 2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# How long the server stays up with no program running: enough to bridge the gaps between tests.
server_linger_seconds=20
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    cp -a "$template" "$prefix"
  fi
  # wineserver -p<n> starts a server and answers 0, or answers 2 when one is running already.
  # Neither it nor the services may inherit the lock.
  if wineserver -p$server_linger_seconds 2>/dev/null 9>&-; then
    /usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix.lock"
# Under load Wine now and then ends a program before it has started (status 1, not a byte
# written); every test program writes something, so such a run is tried once more.
output=$(mktemp) errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
for attempt in 1 2; do
  status=0
  /usr/lib/wine/wine64 "$@" >"$output" 2>"$errors" || status=$?
  if [ "$status" -eq 0 ] || [ -s "$output" ] || [ -s "$errors" ] || [ "$attempt" -eq 2 ]; then
    break
  fi
  echo "wine-run.sh: Wine ended the program before it started (status $status); once more" >&2
done
cat "$output"
cat "$errors" >&2
exit "$status"
