#!/usr/bin/env bash
# Runs the boot page tests: installs the locked npm packages when node_modules is missing or
# was installed from another lock file, then runs Node's test runner in this folder.
set -euo pipefail
cd "$(dirname "$0")"

stamp=node_modules/.velka-lock-sha256
wanted=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
  echo "$wanted" > "$stamp"
fi

exec node --test "$@"
