#!/usr/bin/env bash
# Builds and runs the bridge round-trip benchmark under a private Xvfb and session bus.
# Usage: bash bench/bridge/run.sh [BATCHES of 100 calls, default 100]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELKA_BENCH_BUILD:-$PWD/build-bench-bridge}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_bridge >/dev/null
home=$(mktemp -d)
trap 'kill "$xvfb" "$bus" 2>/dev/null; rm -rf "$home"' EXIT
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 & xvfb=$!
sleep 1
read -r address bus < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  DBUS_SESSION_BUS_ADDRESS="$address" XDG_RUNTIME_DIR="$home" "$build/bench_bridge" "${1:-100}"
