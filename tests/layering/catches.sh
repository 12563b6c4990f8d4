#!/usr/bin/env bash
# The layering check must fail where a program folder reaches a windowing system or a backend:
# each case adds one such include to a copy of the sources and expects the check to name it.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

cases=(
  'shell/tray.cpp|#include <gtk/gtk.h>'
  'facilities/opener_facility.cpp|#include "platform/linux/linux_backend.h"'
  'window_state/window_state_facility.cpp|#include <windows.h>'
  'main/setup.cpp|#include "platform/core/app_state.h"'
  'config/configuration.cpp|#include "shell/menu_bar.h"'
  'config/configuration.cpp|#include "access/access_table.h"'
  'lib/glob/glob.cpp|#include "platform/app.h"'
)
for entry in "${cases[@]}"; do
  file=${entry%%|*}
  line=${entry#*|}
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  mkdir -p "$work/tree/cmake"
  (cd "$repo" && cp -r lib platform access assets config shell instance window_state facilities update main "$work/tree/" &&
    cp cmake/VelkaLayers.cmake "$work/tree/cmake/")
  echo "$line" >> "$work/tree/$file"
  if out=$(bash "$repo/tests/layering/check.sh" "$work/tree"); then
    echo "not caught: $line in $file"
    status=1
  elif ! grep -qF "$file" <<<"$out"; then
    echo "caught, but $file is not named:"
    echo "$out"
    status=1
  fi
done
[ $status -eq 0 ] && echo "layering check catches every case"
exit $status
