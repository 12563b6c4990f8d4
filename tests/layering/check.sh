#!/usr/bin/env bash
# The layers depend one way: program -> platform -> lib. Only the backends may include the
# headers of a windowing system, lib/ knows nothing of the layers above it, program code sees
# only the platform's public headers, and each program folder uses only the folders below it.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"
status=0

# The program's folders from its base up: the configuration record and the context type that
# joins it with the access table sit on the access rules and the assets.
program=(access assets config shell instance window_state facilities update main)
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

found=$(sources '#include *"platform/(linux|windows|testing|core|backend)/' "${program[@]}" || true)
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

[ $status -eq 0 ] && echo "layering: ok"
exit $status
