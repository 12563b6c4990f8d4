#!/usr/bin/env bash
# Builds VELKA for 64-bit Windows in one command: the dependencies (once, cached outside the clone
# by scripts/install-windows-deps.sh), then velka.exe and both installers with mingw-w64.
# Usage: scripts/build-windows.sh [-D<setting>=<value>…]   (as root, or with sudo available)
#   the settings are those of the Linux build (VELKA_SERVICE_ORIGIN, VELKA_UPDATE_PUBKEY, …);
#   VELKA_WINDOWS_BUILD_DIR (default build-windows) is the build folder.
# The installers are <build>/installers/<product>-<version>-setup.exe and <product>-<version>.msi;
# <build>/velka.exe records no installer kind, the copies inside the installers record theirs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELKA_WINDOWS_BUILD_DIR:-build-windows}

deps=$(bash scripts/install-windows-deps.sh | tail -n 1)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DVELKA_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" -j "$(nproc)"
if [ -d "$build/installers" ]; then
  ls -l "$build/velka.exe" "$build"/installers/*
else
  echo "build-windows: no Windows backend (platform/windows) in this tree yet: only the libraries and their tests were built" >&2
fi
