#!/usr/bin/env bash
# Builds VELKA (Release, for the demo service) and the bare baseline, then runs the chat
# benchmark: VELKA against the bare program opening the service's app directly.
# Usage: bash bench/chat/run.sh [ROUNDS] [run.py options...]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
# BENCH_PORT moves the demo service where another run on the machine does not use it.
port=${BENCH_PORT:-47446}
build=${BENCH_BUILD:-$root/build-bench-chat}
cert_dir=$build/demo-cert
[ -f "$cert_dir/cert.pem" ] || sh demo/make-cert.sh "$cert_dir" >/dev/null
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF \
  -DVELKA_SERVICE_ORIGIN="https://localhost:$port" -DVELKA_TRUST_CERT="$cert_dir/cert.pem" >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-4}" --target velka bench_bare_webview
rounds=${1:-11}
shift || true
/usr/bin/python3 bench/chat/run.py --velka "$build/velka" --bare "$build/bench_bare_webview" \
  --port "$port" --cert-dir "$cert_dir" --rounds "$rounds" "$@"
