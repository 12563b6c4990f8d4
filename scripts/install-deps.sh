#!/usr/bin/env bash
# Installs every Debian package that building, running and testing VELKA needs.
# Idempotent; run as root (or through sudo) on Debian 12.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libdbusmenu-glib-dev
  libsodium-dev libbrotli-dev libgumbo-dev nlohmann-json3-dev libarchive-dev
  # portability check of the code outside platform/linux
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  # unit tests, sanitizers, fuzzing, benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # end-to-end tests: display, bus, desktop peers, fixtures
  xvfb xauth xdotool x11-utils xclip imagemagick dbus python3-dbusmock python3-gi python3-pytest
  minisign openssl curl procps psmisc locales openbox strace hunspell-es hunspell-en-us
  # packaging and its checks
  dpkg-dev desktop-file-utils appstream lintian
  # page tests
  chromium
)
# Node.js may come from another packaging of the same distribution; take Debian's only when none is there.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The end-to-end tests run the program in Spanish and English, as its users do.
for wanted in es_ES en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^${wanted}\.utf-\?8$"; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO sed -i "s/^# *\(${wanted}\.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${wanted}.UTF-8 UTF-8" /etc/locale.gen || echo "${wanted}.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
done
