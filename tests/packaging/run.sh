#!/usr/bin/env bash
# The Debian package from end to end: builds it with packaging/build-deb.sh, validates what
# `cmake --install` puts in place, runs lintian on the .deb, installs it with dpkg on this machine,
# starts the installed /usr/bin/velka under Xvfb and checks that its window is grouped with the
# desktop entry and shows the boot page, then removes the package and checks that nothing it
# installed is left behind. The installed launcher must link GLib alone and hand a second launch
# over to the first.
#
# The package is installed on the machine itself rather than in a debootstrap chroot: a chroot
# would have to download and unpack WebKitGTK and its whole dependency tree first, which takes far
# longer than the rest of this test. Installing needs root; without it the test reports a skip
# (exit 77) after the checks that need no root have passed.
#
# Environment: VELKA_PACKAGING_BUILD_DIR (default: build-deb/ in the repository) is the Release
# build folder, reused between runs; VELKA_PACKAGING_KEEP=1 keeps the temporary folder.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${VELKA_PACKAGING_BUILD_DIR:-$repo/build-deb}
work=$(mktemp -d "${TMPDIR:-/tmp}/velka-packaging.XXXXXX")
installed_by_us=0
pids=()

step() { echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM -- "-$pid" 2> /dev/null || kill -TERM "$pid" 2> /dev/null || true
    done
    if ((installed_by_us)); then
        dpkg --purge velka > /dev/null 2>&1 || true
    fi
    if [[ ${VELKA_PACKAGING_KEEP:-} == 1 ]]; then
        echo "kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

for tool in desktop-file-validate appstreamcli lintian identify convert import Xvfb xdotool xprop dbus-daemon; do
    command -v "$tool" > /dev/null || fail "$tool is missing (Debian packages: desktop-file-utils \
appstream lintian imagemagick xvfb xdotool x11-utils dbus-daemon)"
done

step "a missing packaging tool stops the build"
# Without dpkg-shlibdeps CPack would make a package that declares no dependencies.
shadow=$work/shadow-bin
mkdir -p "$shadow"
ln -s /usr/bin/* "$shadow/"
rm "$shadow/dpkg-shlibdeps"
if PATH=$shadow "$repo/packaging/build-deb.sh" -B "$work/unused-build" > /dev/null 2> "$work/missing.log"; then
    fail "build-deb.sh succeeded without dpkg-shlibdeps"
fi
grep -q 'missing tools: dpkg-shlibdeps' "$work/missing.log" || fail "unclear message: $(cat "$work/missing.log")"
[[ ! -e $work/unused-build ]] || fail "build-deb.sh started a build without dpkg-shlibdeps"

step "building the package"
deb=$("$repo/packaging/build-deb.sh" -B "$build_dir" | tee -a /dev/stderr | tail -n 1)
[[ -f $deb ]] || fail "build-deb.sh printed no package path"
echo "$deb"
app_id=$(sed -n 's/^VELKA_APP_ID:STRING=//p' "$build_dir/CMakeCache.txt")
grep -q 'package_kind\[\] = "deb";' "$build_dir/generated/config/build_settings.h" \
    || fail "the packaged build does not record the installer kind deb"

step "validating the installed desktop files"
destdir=$work/destdir
DESTDIR=$destdir cmake --install "$build_dir" --prefix /usr > /dev/null
desktop=$destdir/usr/share/applications/$app_id.desktop
metainfo=$destdir/usr/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
for key in "Icon=$app_id" "StartupWMClass=$app_id" "Exec=velka" "StartupNotify=true" \
    "Categories=Network;InstantMessaging;Chat;"; do
    grep -qxF "$key" "$desktop" || fail "$desktop lacks $key"
done
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "$metainfo does not launch $app_id.desktop"
# Every size of the artwork must land in the folder of its own size, or the desktop scales the
# wrong image.
for source in "$repo"/config/icons/hicolor/*x*.png; do
    size=$(basename "$source" .png)
    icon=$destdir/usr/share/icons/hicolor/$size/apps/$app_id.png
    [[ -f $icon ]] || fail "no $size icon installed"
    [[ $(identify -format '%wx%h' "$icon") == "$size" ]] || fail "$icon is not $size"
done

step "lintian"
# Informational tags are left as they are. Two appear: binary-has-unneeded-section, the .comment
# section that CPack's strip keeps in the program, and spelling-error-in-binary "characteer",
# which lintian reads across two neighbouring strings that the linker merged. Warnings and errors
# fail the test.
lintian --display-info --fail-on error,warning "$deb" || fail "lintian reports errors or warnings on $deb (or could not run)"

if [[ $(id -u) != 0 ]]; then
    echo "SKIP: installing the package needs root" >&2
    exit 77
fi
if dpkg-query -W -f '${Status}' velka 2> /dev/null | grep -q 'ok installed'; then
    fail "a velka package is already installed here; remove it first (this test installs and removes its own)"
fi

step "installing with dpkg"
installed_by_us=1
dpkg -i "$deb"
dpkg -L velka > "$work/files"
library=$(grep -E '^/usr/lib/(.+/)?velka/libvelka-program\.so$' "$work/files" || true)
[[ -n $library ]] || fail "the package holds no program library in a private folder under /usr/lib"
for path in /usr/bin/velka "$library" "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml"; do
    grep -qxF "$path" "$work/files" || fail "the package does not hold $path"
    [[ -e $path ]] || fail "$path is not installed"
done
# What users start is the launcher: it links GLib alone and loads the program library.
"$repo/tests/unit/platform/linux/launcher/links_glib_only.sh" /usr/bin/velka > /dev/null || fail "/usr/bin/velka links more than GLib"
readelf -d "$library" | grep -q 'NEEDED.*libwebkit2gtk-4\.1' || fail "$library does not link the web engine"

step "starting /usr/bin/velka under Xvfb"
exec 3< <(Xvfb -displayfd 1 -screen 0 1400x1000x24 -nolisten tcp 2> "$work/xvfb.log")
pids+=($!)
read -r -t 20 display_number <&3 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$display_number
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
bus_address=$(sed -n 1p <<< "$bus")
pids+=("$(sed -n 2p <<< "$bus")")
home=$work/home
mkdir -p "$home"
env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus_address" \
    NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LANG=C.UTF-8 TMPDIR="$work" \
    setsid /usr/bin/velka > "$work/velka.log" 2>&1 &
pids+=($!)
velka_pid=$!

window=
for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name '^VELKA$' 2> /dev/null | head -n 1 || true)
    [[ -n $window ]] && break
    kill -0 "$velka_pid" 2> /dev/null || fail "velka ended at start: $(cat "$work/velka.log")"
    sleep 0.1
done
[[ -n $window ]] || fail "no VELKA window appeared within 20 s"

# The panel groups a window with its launcher through the WM_CLASS hint: some desktops compare
# StartupWMClass with its instance name, others with its class name, without regard to case. GTK
# derives both from the program name, the class with a capital first letter.
wm_class=$(xprop -id "$window" WM_CLASS)
echo "$wm_class"
[[ $wm_class =~ ^WM_CLASS\(STRING\)\ =\ \"([^\"]*)\",\ \"([^\"]*)\"$ ]] || fail "unreadable WM_CLASS: $wm_class"
[[ ${BASH_REMATCH[1]} == "$app_id" ]] || fail "the window's instance name is not $app_id"
[[ ${BASH_REMATCH[2],,} == "${app_id,,}" ]] || fail "the window's class is not $app_id"

# The boot page is white with the black eagle in the middle of the window and a status line below
# it. Wait until the eagle's dark pixels show in the window's centre.
screenshot=$work/boot-page.png
shown=0
for _ in $(seq 60); do
    import -window root "$screenshot"
    dark=$(convert "$screenshot" -gravity center -crop 300x300+0+0 +repage -colorspace Gray \
        -threshold 30% -negate -format '%[fx:mean]' info:)
    white=$(convert "$screenshot" -gravity center -crop 600x500+0+0 +repage -colorspace Gray \
        -threshold 90% -format '%[fx:mean]' info:)
    if awk -v d="$dark" -v w="$white" 'BEGIN { exit !(d > 0.02 && w > 0.6) }'; then
        shown=1
        break
    fi
    sleep 0.5
done
((shown)) || fail "the boot page did not show (last screenshot: $screenshot; dark $dark, white $white)"
echo "boot page shown (dark ${dark}, white ${white}); screenshot $screenshot"
cp "$screenshot" "$build_dir/boot-page.png"

step "a second /usr/bin/velka hands over to the first"
env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus_address" \
    NO_AT_BRIDGE=1 LANG=C.UTF-8 TMPDIR="$work" timeout 20 /usr/bin/velka > "$work/second.log" 2>&1 \
    || fail "the second launch did not end with 0: $(cat "$work/second.log")"
# Only shown windows count: GTK names its hidden client leader window after the application too.
[[ $(xdotool search --onlyvisible --name '^VELKA$' | wc -l) == 1 ]] || fail "the second launch opened a window"
kill -0 "$velka_pid" 2> /dev/null || fail "the first instance ended"

kill -TERM -- "-$velka_pid" 2> /dev/null || true
wait "$velka_pid" 2> /dev/null || true

step "removing with dpkg"
dpkg --purge velka
installed_by_us=0
# Files must all be gone; a folder may stay only when another package still owns it.
remaining_folders=()
while IFS= read -r path; do
    [[ $path == /. ]] && continue
    if [[ -d $path && ! -L $path ]]; then
        remaining_folders+=("$path")
    elif [[ -e $path || -L $path ]]; then
        fail "$path was left behind"
    fi
done < "$work/files"
if ((${#remaining_folders[@]})); then
    owned=$(dpkg -S "${remaining_folders[@]}" 2> /dev/null | sed 's/.*: //' | sort -u || true)
    for folder in "${remaining_folders[@]}"; do
        grep -qxF "$folder" <<< "$owned" || fail "$folder was left behind"
    done
fi
echo "package removed, nothing left behind"
