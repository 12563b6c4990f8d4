#!/usr/bin/env bash
# Builds and runs the bridge benchmark under a private Xvfb and session bus: ROUNDS (default 11)
# alternated rounds, each running every kind in a process of its own, BATCHES (default 30) of
# 100 calls per process. Prints each kind's median over the rounds and the ratios to the raw
# script message: round trip = bridge's time per call / raw's (target <= 1.10), pipelined
# throughput = bridge's calls per second / raw's with 100 calls in flight (target >= 0.9); the
# same ratios for the host path alone and for the floor (a call encoded and its answer decoded,
# without the bridge's bookkeeping).
# Usage: bash bench/bridge/run.sh [ROUNDS] [BATCHES]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-11}
batches=${2:-30}
build=${VELKA_BENCH_BUILD:-$PWD/build-bench-bridge}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_bridge >/dev/null
home=$(mktemp -d)
trap 'kill "$xvfb" "$bus" 2>/dev/null; rm -rf "$home"' EXIT
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 1280x800x24 -noreset >/dev/null 2>&1 & xvfb=$!
sleep 1
read -r address bus < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
kinds=(raw bridge host floor raw_pipelined bridge_pipelined host_pipelined floor_pipelined)
for round in $(seq "$rounds"); do
  order=("${kinds[@]}")
  if [ $((round % 2)) -eq 0 ]; then order=($(printf '%s\n' "${kinds[@]}" | tac)); fi
  for kind in "${order[@]}"; do
    env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
      DBUS_SESSION_BUS_ADDRESS="$address" XDG_RUNTIME_DIR="$home" "$build/bench_bridge" "$kind" "$batches"
  done
done | python3 -c '
import json, statistics, sys
runs = {}
for line in sys.stdin:
    result = json.loads(line)
    runs.setdefault(result["kind"], []).append(result)
time = {kind: statistics.median(1000 / r["calls_per_s"] for r in results) for kind, results in runs.items()}
for kind, results in runs.items():
    print("%-17s %2d runs: %.4f ms per call (median of the runs), %6.0f calls/s, median batch %.3f ms, p99 %.3f ms"
          % (kind, len(results), time[kind], 1 / time[kind] * 1000, statistics.median(r["median_ms"] for r in results),
             statistics.median(r["p99_ms"] for r in results)))
print("round trip bridge/raw %.3f (target <= 1.10); host path alone/raw %.3f; floor/raw %.3f"
      % (time["bridge"] / time["raw"], time["host"] / time["raw"], time["floor"] / time["raw"]))
print("pipelined throughput bridge/raw %.3f (target >= 0.9); host path alone/raw %.3f; floor/raw %.3f"
      % (time["raw_pipelined"] / time["bridge_pipelined"], time["raw_pipelined"] / time["host_pipelined"],
         time["raw_pipelined"] / time["floor_pipelined"]))
'
