#!/usr/bin/env bash
# Builds VELKA for the local demo service, starts the service and runs the program against it.
# Usage: bash scripts/run-demo.sh   (on a desktop session; as root, or with sudo available)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
port=${VELKA_DEMO_PORT:-47444}

bash scripts/install-deps.sh

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "VELKA needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set)." >&2
  exit 1
fi

cert_dir=$root/build-demo/demo-cert
[ -f "$cert_dir/cert.pem" ] || sh demo/make-cert.sh "$cert_dir" >/dev/null
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELKA_SERVICE_ORIGIN="https://localhost:$port" -DVELKA_TRUST_CERT="$cert_dir/cert.pem" \
  -DVELKA_BUILD_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target velka

/usr/bin/python3 demo/server.py --port "$port" --cert "$cert_dir/cert.pem" --key "$cert_dir/key.pem" \
  --log build-demo/demo-requests.jsonl &
demo=$!
trap 'kill $demo 2>/dev/null || true' EXIT
build-demo/velka
