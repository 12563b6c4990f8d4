#!/usr/bin/env bash
# A malformed build-time setting fails the configuration with a message that names it, and a
# well-formed one passes. Each case configures the project in a throwaway folder.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

configure() {
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DVELKA_BUILD_TESTS=OFF "$@" >"$work/out.txt" 2>&1
  local result=$?
  rm -rf "$work/build"
  return $result
}

expect_refusal() {
  local what=$1 message=$2
  shift 2
  if configure "$@"; then
    echo "settings: $what was accepted"; status=1
  elif ! grep -q "$message" "$work/out.txt"; then
    echo "settings: $what was refused without naming it:"; sed 's/^/  /' "$work/out.txt" | tail -5; status=1
  fi
}

expect_refusal "an http origin" "VELKA_SERVICE_ORIGIN must be an https origin" -DVELKA_SERVICE_ORIGIN=http://chat.example
expect_refusal "an origin with a path" "VELKA_SERVICE_ORIGIN must be an https origin" -DVELKA_SERVICE_ORIGIN=https://chat.example/app
expect_refusal "a short public key" "VELKA_UPDATE_PUBKEY must be 152 characters" -DVELKA_UPDATE_PUBKEY=RWQ=
expect_refusal "an application id without a dot" "VELKA_APP_ID must be a reverse-domain identifier" -DVELKA_APP_ID=velka
if ! configure -DVELKA_SERVICE_ORIGIN=https://chat.example:8443 -DVELKA_UPDATE_PUBKEY=; then
  echo "settings: a test origin with a port and an empty key were refused:"; tail -5 "$work/out.txt"; status=1
fi
[ $status -eq 0 ] && echo "settings: ok"
exit $status
