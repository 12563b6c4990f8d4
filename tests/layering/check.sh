#!/usr/bin/env bash
# The layers depend one way: program -> platform -> lib. Only the backends may include the
# headers of a windowing system, lib/ knows nothing of the layers above it, program code sees
# only the platform's public headers, and each program folder uses only the folders below it.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"
status=0

# The rooms from the base up, as cmake/VelkaLayers.cmake writes them once for the build and for
# this check; the program's folders are those after lib and platform.
layers=$(sed -n 's/^set(VELKA_LAYERS \(.*\))$/\1/p' cmake/VelkaLayers.cmake)
read -ra rooms <<<"$layers"
[ "${rooms[0]-}" = lib ] && [ "${rooms[1]-}" = platform ] || { echo "layering: cmake/VelkaLayers.cmake names no order beginning with lib platform"; exit 1; }
program=("${rooms[@]:2}")
program_pattern=$(IFS='|'; echo "${program[*]}")

system_headers='#include *<(gtk|gdk|gdk-pixbuf|glib|gio|webkit2|jsc|libsoup|libdbusmenu-glib|dbus|X11|windows|winuser|winhttp|shellapi|shlobj|objbase|WebView2|wrl)[/.>]'

complain() {
  echo "layering: $1"
  echo "$2" | sed 's/^/  /'
  status=1
}

sources() { grep -rnE "$1" --include='*.h' --include='*.cpp' --include='*.in' "${@:2}" 2>/dev/null; }

found=$(sources "$system_headers" lib platform "${program[@]}" | grep -vE '^platform/(linux|windows)/' || true)
[ -z "$found" ] || complain "a system UI header outside platform/linux and platform/windows:" "$found"

found=$(sources "#include *\"(platform|$program_pattern)/" lib || true)
[ -z "$found" ] || complain "lib/ includes a layer above it:" "$found"

found=$(sources "#include *\"($program_pattern)/" platform || true)
[ -z "$found" ] || complain "platform/ includes the program:" "$found"

found=$(sources '#include *"platform/(linux|windows|testing|core|shared)/' "${program[@]}" || true)
[ -z "$found" ] || complain "the program includes a backend or the platform's internals:" "$found"

found=$(sources '#include *"platform/(linux|windows)/' platform --exclude-dir=linux --exclude-dir=windows --exclude-dir=testing || true)
[ -z "$found" ] || complain "the portable platform includes a backend:" "$found"

for ((i = 0; i < ${#program[@]}; i++)); do
  above=("${program[@]:i+1}")
  ((${#above[@]})) || continue
  pattern=$(IFS='|'; echo "${above[*]}")
  found=$(sources "#include *\"($pattern)/" "${program[i]}" || true)
  [ -z "$found" ] || complain "${program[i]}/ includes a folder above it:" "$found"
done

# The README quotes the order; a copy that drifted would describe another build.
if [ -f README.md ] && ! grep -qxF "set(VELKA_LAYERS $layers)" README.md; then
  complain "README.md does not quote the order of cmake/VelkaLayers.cmake:" "set(VELKA_LAYERS $layers)"
fi

[ $status -eq 0 ] && echo "layering: ok"
exit $status
