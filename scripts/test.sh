#!/usr/bin/env bash
# Builds VELKA and runs every test: unit tests, page tests in Chromium, end-to-end tests of the real
# program under Xvfb against the local demo service and the package test, all on one build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows cross build with mingw-w64, its
# unit tests and installers under Wine, and a short run of every fuzz target.
# Usage: bash scripts/test.sh   (as root, or with sudo available)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

# The program under test talks to the demo service, whose origin and certificate are fixed when
# the program is built.
port=${VELKA_E2E_PORT:-47443}
cert_dir=$root/build-test/demo-cert
[ -f "$cert_dir/cert.pem" ] || sh demo/make-cert.sh "$cert_dir" >/dev/null
# A throwaway update key for this build: its public half is built into the test program, its
# secret half signs the test releases. It never leaves the build folder.
key_dir=$root/build-test/update-key
if [ ! -f "$key_dir/velka.key" ]; then
  mkdir -p "$key_dir"
  minisign -G -W -p "$key_dir/velka.pub" -s "$key_dir/velka.key" >/dev/null
fi

started=$SECONDS
step() { printf '\n== [%dm%02ds] %s\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) "$*"; }

step "build with the sanitizers (test settings: the demo service at https://localhost:$port)"
cmake -S . -B build-test -G Ninja -DVELKA_SANITIZE=ON \
  -DVELKA_SERVICE_ORIGIN="https://localhost:$port" -DVELKA_TRUST_CERT="$cert_dir/cert.pem" \
  -DVELKA_UPDATE_PUBKEY="$(base64 -w0 "$key_dir/velka.pub")" -DVELKA_E2E_UPDATE_KEY="$key_dir/velka.key" \
  -DVELKA_TEST_HOOKS=ON -DVELKA_E2E_PORT="$port" >/dev/null
cmake --build build-test -j "$jobs"

step "unit, page, end-to-end and package tests"
(cd build-test && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

step "Windows: dependencies (built once, cached outside the clone)"
windows_deps=$(bash scripts/install-windows-deps.sh | tail -n 1)

# The same test settings as the Linux build: the program under Wine is driven through the fake
# web view loader, with the demo service's origin as the one it trusts for page calls.
step "Windows: cross build with mingw-w64 (the code outside platform/linux, the unit tests, the installers)"
# The same test settings: the update round under Wine serves the demo's certificate on the port.
cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DVELKA_WINDOWS_DEPS="$windows_deps" \
  -DVELKA_SERVICE_ORIGIN="https://localhost:$port" -DVELKA_TRUST_CERT="$cert_dir/cert.pem" \
  -DVELKA_UPDATE_PUBKEY="$(base64 -w0 "$key_dir/velka.pub")" -DVELKA_E2E_UPDATE_KEY="$key_dir/velka.key" \
  -DVELKA_E2E_PORT="$port" -DVELKA_TEST_HOOKS=ON >/dev/null
cmake --build build-mingw -j "$jobs"

step "Windows: unit tests under Wine"
(cd build-mingw && ctest -L unit -j "$jobs" --output-on-failure)

step "Windows: the installers and the program under Wine"
(cd build-mingw && ctest -L windows -j "$jobs" --output-on-failure)

step "fuzz targets: build with clang and run each briefly"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELKA_FUZZ=ON -DVELKA_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target velka_fuzz_targets
bash scripts/run-fuzz.sh build-fuzz "${VELKA_FUZZ_SECONDS:-5}"

step "all tests passed"
