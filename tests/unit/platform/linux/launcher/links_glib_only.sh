#!/bin/sh
# The libraries that the launcher ($1) names as NEEDED: GLib and GIO, the C and C++ runtimes and,
# in a sanitizer build, the sanitizers' runtimes. Never the toolkit, the web engine or anything
# that they load.
set -eu
needed=$(readelf -d "$1" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
echo "$needed"
echo "$needed" | grep -q '^libgio-2\.0\.so' || { echo "the launcher does not link GIO"; exit 1; }
others=$(echo "$needed" | grep -vE '^(libgio-2\.0|libgobject-2\.0|libglib-2\.0|libstdc\+\+|libm|libgcc_s|libc|libasan|libubsan)\.so' || true)
[ -z "$others" ] || { echo "the launcher links more: $others"; exit 1; }
