#!/usr/bin/env bash
# Builds VELKA (Release, for the demo service) and the bare baseline, then runs the start-up and
# memory benchmark. Usage: bash bench/startup/run.sh [ROUNDS]
# BARE_ENV="BARE_ACCELERATION=never BARE_SANDBOX=1" gives the baseline the program's own settings.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
# BENCH_PORT moves the demo service where another run on the machine does not use it.
port=${BENCH_PORT:-47445}
build=$root/build-bench
cert_dir=$build/demo-cert
[ -f "$cert_dir/cert.pem" ] || sh demo/make-cert.sh "$cert_dir" >/dev/null
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF \
  -DVELKA_SERVICE_ORIGIN="https://localhost:$port" -DVELKA_TRUST_CERT="$cert_dir/cert.pem" >/dev/null
cmake --build "$build" --target velka bench_bare_webview
assets=$build/bench-assets
rm -rf "$assets" && cp -r arranque "$assets"
sed -i "s#@SERVICE_ORIGIN@#https://localhost:$port#" "$assets/arranque.js"
/usr/bin/python3 bench/startup/run.py --velka "$build/velka" --bare "$build/bench_bare_webview" \
  --assets "$assets" --port "$port" --cert-dir "$cert_dir" --rounds "${1:-7}" $(for e in ${BARE_ENV:-}; do printf -- "--bare-env %s " "$e"; done)
