#!/usr/bin/env bash
# The layers depend one way: program -> platform -> lib. Only the backends may include the
# headers of a windowing system, and lib/ knows nothing of the layers above it.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"
status=0

system_headers='#include *<(gtk|gdk|gdk-pixbuf|glib|gio|webkit2|jsc|libsoup|libdbusmenu-glib|dbus|X11|windows|winuser|shellapi|WebView2|wrl)[/.>]'

complain() {
  echo "layering: $1"
  echo "$2" | sed 's/^/  /'
  status=1
}

found=$(grep -rnE "$system_headers" --include='*.h' --include='*.cpp' lib platform app shell window bridge update 2>/dev/null \
  | grep -vE '^platform/(linux|windows)/' || true)
[ -z "$found" ] || complain "a system UI header outside platform/linux and platform/windows:" "$found"

found=$(grep -rnE '#include *"(platform|app|shell|window|bridge|update)/' --include='*.h' --include='*.cpp' lib 2>/dev/null || true)
[ -z "$found" ] || complain "lib/ includes a layer above it:" "$found"

found=$(grep -rnE '#include *"(app|shell|window|bridge|update)/' --include='*.h' --include='*.cpp' platform 2>/dev/null || true)
[ -z "$found" ] || complain "platform/ includes the program:" "$found"

found=$(grep -rnE '#include *"platform/(linux|windows)/' --include='*.h' --include='*.cpp' app shell window bridge update 2>/dev/null || true)
[ -z "$found" ] || complain "the program includes a backend directly:" "$found"

[ $status -eq 0 ] && echo "layering: ok"
exit $status
