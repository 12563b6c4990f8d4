#!/usr/bin/env bash
# Prepares everything the Windows cross build and its Wine-run tests need, on Debian 12, as root.
#
# What it makes, once per set of versions:
#   <cache>/<key>/            one install prefix for x86_64-w64-mingw32, static libraries only:
#     include/                sodium, brotli (decoder), libarchive, zlib, nlohmann json, gtest/gmock
#     include/webview2/       the WebView2 SDK headers, plus EventToken.h (mingw-w64 ships it lower-case)
#     lib/                    libsodium.a libbrotlidec.a libbrotlicommon.a libarchive.a libz.a
#                             libgtest.a libgtest_main.a libgmock.a libgmock_main.a
#     bin/WebView2Loader.dll  loaded by the program at run time, shipped beside the exe
#     share/licenses/<name>/  the licence of every library that ends up linked or shipped
#     VERSIONS                what was built, from which Debian source versions
#   <cache>/wine-<version>-t<n>/  a booted 64-bit Wine prefix; tests copy it (cp -a, well under a
#                             second) instead of booting their own (wineboot takes 7 to 20 seconds).
# <cache> is $VELKA_WINDOWS_DEPS_CACHE, by default /var/cache/velka/windows-deps: outside the
# clone, so fresh clones and CI runs on the same machine reuse it.
#
# Tests under Wine: copy the template, export WINEPREFIX=<copy> WINEDEBUG=-all, and start its
# server and services before CTest, with their output sent away from CTest's pipes:
#   (wineserver -p && /usr/lib/wine/wine64 cmd.exe /c exit) </dev/null >/dev/null 2>&1
# then `wineserver -k` when done. Otherwise the services each test starts outlive it for a few
# seconds holding the output pipe, and CTest waits for them: ~2.5 s per test instead of ~20 ms.
#
# The key names the newest Debian source version of each library as apt knows it, the versions of
# the packages copied in (googletest, nlohmann json, mingw zlib), the cross compiler's, the
# WebView2 SDK's and this script's LAYOUT. When they all match an existing prefix the script does
# nothing but print it, in about a second. A security update of one of the libraries, once
# `apt-get update` has seen it, changes the key and so causes a rebuild.
#
# Everything is built from Debian's own source packages (apt-get source, through a deb-src entry
# copied from the machine's own Debian entry) and the WebView2 SDK comes from NuGet through a
# throwaway project restored with the dotnet CLI: no download address appears anywhere.
# If the newest source version cannot be fetched (the security archive has answered 404 for some
# of them while the release's own copy came through), the release's version is taken instead;
# VERSIONS records which one was built.
#
# The build runs in a temporary folder, installs into a staging folder beside the cache entry and
# is renamed into place only when every library was built and a smoke program linking all of them
# ran under Wine, so an interrupted run leaves nothing that a later run would take for finished.
# The libraries build side by side: their configure steps are serial, so on a 2-core machine this
# roughly halves the wall time of a cold run.
#
# Usage: install-windows-deps.sh                  install, build if needed; prints the prefix last
#        install-windows-deps.sh --print-prefix   print the prefix if it is built (exit 1 if not)
#        install-windows-deps.sh --print-wine-prefix   the same for the template Wine prefix
set -euo pipefail

LAYOUT=2               # bump when the prefix's content or layout changes
WINE_TEMPLATE_LAYOUT=1 # bump when the template Wine prefix is made differently
WEBVIEW2_VERSION=1.0.2903.40
TARGET=x86_64-w64-mingw32
CC_CROSS=$TARGET-gcc-posix
CXX_CROSS=$TARGET-g++-posix
MINGW_ROOT=/usr/$TARGET
WINE64=/usr/lib/wine/wine64
APT=(apt-get -o DPkg::Lock::Timeout=900)

cache_root=${VELKA_WINDOWS_DEPS_CACHE:-/var/cache/velka/windows-deps}
mode=install
case "${1:-}" in
  "") ;;
  --print-prefix) mode=print-prefix ;;
  --print-wine-prefix) mode=print-wine-prefix ;;
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *) echo "unknown argument: $1 (try --help)" >&2; exit 2 ;;
esac

say() { echo "install-windows-deps: $*" >&2; }
die() { say "$*"; exit 1; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# ---------------------------------------------------------------------------------------------
# Debian packages and the deb-src entry
packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 nsis msitools wixl wixl-data
  autoconf automake libtool dpkg-dev cmake ninja-build make
  googletest nlohmann-json3-dev
  xvfb openbox xdotool imagemagick
)

installed_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null; }

have_deb_src() {
  # Any enabled deb-src entry will do, ours or one the machine already had.
  grep -qsE '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

add_deb_src() {
  # Copy of the machine's own Debian entry with only its type changed, so no host is written here.
  local src="" f
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    src=/etc/apt/sources.list.d/debian.sources
  else
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && grep -q 'debian-archive-keyring' "$f" && { src=$f; break; }
    done
  fi
  if [ -n "$src" ]; then
    sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$src" |
      $SUDO tee /etc/apt/sources.list.d/velka-deb-src.sources >/dev/null
  elif grep -qsE '^deb[[:space:]]' /etc/apt/sources.list; then
    sed -nE 's/^deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list |
      $SUDO tee /etc/apt/sources.list.d/velka-deb-src.list >/dev/null
  else
    die "found no Debian entry in /etc/apt to make a deb-src entry from"
  fi
}

if [ "$mode" = install ]; then
  need_update=0
  if ! have_deb_src; then
    say "adding a deb-src entry copied from the machine's Debian entry"
    add_deb_src
    need_update=1
  fi
  # One dpkg-query for all: it keeps a run with nothing to do at about a second.
  declare -A present=()
  while read -r p status; do
    [ "$status" = "install ok installed" ] && present[$p]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
  missing=()
  for p in "${packages[@]}"; do
    [ -n "${present[$p]:-}" ] || missing+=("$p")
  done
  ((${#missing[@]})) && need_update=1
  # Source lists can be missing although the entry is there (lists cleaned, entry added by hand).
  [ "$need_update" = 1 ] || apt-cache showsrc --only-source libsodium 2>/dev/null | grep -q '^Version:' || need_update=1
  if [ "$need_update" = 1 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO "${APT[@]}" update -qq
    if ((${#missing[@]})); then
      say "installing ${missing[*]}"
      $SUDO "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
    fi
  fi
fi

# ---------------------------------------------------------------------------------------------
# The cache key
newest_source_version() {
  local best="" v
  while read -r v; do
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p')
  [ -n "$best" ] || die "apt knows no source package $1 (is a deb-src entry there and apt-get update run?)"
  echo "$best"
}

ver_sodium=$(newest_source_version libsodium)
ver_brotli=$(newest_source_version brotli)
ver_archive=$(newest_source_version libarchive)
ver_gtest=$(installed_version googletest)
ver_json=$(installed_version nlohmann-json3-dev)
ver_zlib=$(installed_version libz-mingw-w64-dev)
ver_gcc=$(installed_version g++-mingw-w64-x86-64-posix)
for v in ver_gtest ver_json ver_zlib ver_gcc; do
  [ -n "${!v}" ] || die "a package this needs is not installed (${v#ver_}); run without options first"
done

key="L${LAYOUT}_sodium-${ver_sodium}_brotli-${ver_brotli}_archive-${ver_archive}_gtest-${ver_gtest}_json-${ver_json}_zlib-${ver_zlib}_gcc-${ver_gcc}_webview2-${WEBVIEW2_VERSION}"
key=${key//[^A-Za-z0-9._+~-]/_}
prefix=$cache_root/$key

# libwine holds the Windows side of Wine, which wineboot copies into the prefix.
wine_version=$(installed_version libwine)
wine_version=${wine_version//[^A-Za-z0-9.+~-]/_}
wine_template=$cache_root/wine-${wine_version:-none}-t$WINE_TEMPLATE_LAYOUT

case "$mode" in
  print-prefix) [ -d "$prefix" ] && echo "$prefix" && exit 0; exit 1 ;;
  print-wine-prefix) [ -n "$wine_version" ] && [ -d "$wine_template" ] && echo "$wine_template" && exit 0; exit 1 ;;
esac

# ---------------------------------------------------------------------------------------------
# From here on one run at a time per cache; a second one waits and then finds the work done.
$SUDO mkdir -p "$cache_root"
[ -w "$cache_root" ] || die "$cache_root is not writable (run as root or set VELKA_WINDOWS_DEPS_CACHE)"
exec 9>"$cache_root/.lock"
flock 9
# Holding the lock, anything half-made is from a run that died: it is removed.
rm -rf "$cache_root"/.tmp-*

work=""
staging=""
declare -A job_names=()
cleanup() {
  local rc=$? pid
  for pid in "${!job_names[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  for pid in "${!job_names[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$work" ] && [ -d "$work" ]; then
    if [ -d "$work/wine" ]; then
      WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
      drop_wine_server_dir "$work/wine"
    fi
    if [ "$rc" != 0 ] && [ -d "$work/logs" ]; then
      rm -rf "$cache_root/failed-logs" && cp -r "$work/logs" "$cache_root/failed-logs" &&
        say "logs kept in $cache_root/failed-logs"
    fi
    rm -rf "$work"
  fi
  [ -n "$staging" ] && rm -rf "$staging"
  rm -rf "$cache_root/.tmp-wine.$$"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

drop_wine_server_dir() { # <wine prefix>
  # Debian's Wine keeps its server socket in a random /tmp/wine-* folder, named in the prefix.
  local dir
  [ -f "$1/wineserver" ] || return 0
  dir=/tmp/$(cat "$1/wineserver")
  case "$dir" in /tmp/wine-?*) rm -rf "$dir" ;; esac
  rm -f "$1/wineserver"
}

make_wine_template() {
  # A 64-bit prefix booted with no display; Mono and Gecko are not wanted (no prompt, no download).
  local tmp=$cache_root/.tmp-wine.$$
  rm -rf "$tmp"
  env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$tmp" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i
  # The registry is written when the wine server exits: wait for it before the prefix is used.
  WINEPREFIX="$tmp" wineserver -w
  # Each copy is to make its own server folder.
  drop_wine_server_dir "$tmp"
  [ -f "$tmp/system.reg" ] || { rm -rf "$tmp"; return 1; }
  mv -T "$tmp" "$wine_template"
}

if [ ! -d "$wine_template" ] && [ -d "$prefix" ]; then
  say "making the template Wine prefix $wine_template"
  make_wine_template >&2 || die "wineboot failed"
fi

if [ -d "$prefix" ]; then
  say "up to date"
  echo "$prefix"
  exit 0
fi

# ---------------------------------------------------------------------------------------------
# Cold build
command -v dotnet >/dev/null 2>&1 || die "the dotnet CLI is needed to restore the WebView2 SDK from NuGet"
started=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/velka-windows-deps.XXXXXX")
staging=$cache_root/.tmp-prefix.$$
rm -rf "$staging"
mkdir -p "$staging"/{include/webview2,lib,bin,share/licenses} "$work/logs"
jobs=$(nproc)
codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
say "building $key"
say "in $work (logs in $work/logs)"

# Source packages are fetched one after the other (small, and apt prints better errors that way).
srcdir_libsodium="" srcdir_brotli="" srcdir_libarchive=""
built_libsodium="" built_brotli="" built_libarchive=""
fetch_source() { # <package> -> sets srcdir_<package> and built_<package>
  local pkg=$1 dir dsc
  dir=$work/src/$pkg
  mkdir -p "$dir"
  if ! (cd "$dir" && "${APT[@]}" source -qq "$pkg") >"$work/logs/fetch-$pkg.log" 2>&1; then
    [ -n "$codename" ] || die "could not fetch the source of $pkg (see $work/logs/fetch-$pkg.log)"
    say "the newest source of $pkg could not be fetched; taking the one of $codename"
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && "${APT[@]}" source -qq "$pkg/$codename") >>"$work/logs/fetch-$pkg.log" 2>&1 ||
      { tail -n 5 "$work/logs/fetch-$pkg.log" >&2; die "could not fetch the source of $pkg"; }
  fi
  dsc=$(cd "$dir" && ls ./*.dsc)
  dsc=${dsc#./"${pkg}"_}
  printf -v "built_${pkg//-/_}" '%s' "${dsc%.dsc}"
  printf -v "srcdir_${pkg//-/_}" '%s' "$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
}

cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC_CROSS)
set(CMAKE_CXX_COMPILER $CXX_CROSS)
set(CMAKE_RC_COMPILER $TARGET-windres)
set(CMAKE_FIND_ROOT_PATH $MINGW_ROOT)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR $WINE64)
EOF
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG")
# Any configure-time run of a test program goes to a throwaway Wine prefix, never to ~/.wine.
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

license() { # <name> <file>...
  mkdir -p "$staging/share/licenses/$1"
  local n=$1
  shift
  cp "$@" "$staging/share/licenses/$n/"
}

build_sodium() {
  cd "$srcdir_libsodium"
  # Not autogen.sh: it would also try to download newer config.guess/config.sub.
  autoreconf -fi
  ./configure --host=$TARGET --prefix="$staging" --disable-shared --enable-static \
    --disable-dependency-tracking --disable-ssp CC=$CC_CROSS CFLAGS="-O2"
  make -j"$jobs"
  make install
  license libsodium debian/copyright
}

build_brotli() {
  cmake -S "$srcdir_brotli" -B "$work/build/brotli" "${cmake_cross[@]}" \
    -DBROTLI_DISABLE_TESTS=ON -DBROTLI_BUNDLED_MODE=ON
  cmake --build "$work/build/brotli" -j"$jobs" --target brotlidec-static brotlicommon-static
  cp "$work/build/brotli/libbrotlidec-static.a" "$staging/lib/libbrotlidec.a"
  cp "$work/build/brotli/libbrotlicommon-static.a" "$staging/lib/libbrotlicommon.a"
  cp -r "$srcdir_brotli/c/include/brotli" "$staging/include/"
  license brotli "$srcdir_brotli/debian/copyright"
}

build_archive() {
  local zlib=$MINGW_ROOT/lib/libz.a off=() o
  # Only the zip format and zlib are wanted; every optional library, tool, test and codec is off.
  for o in MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO LZMA ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX LIBGCC CNG \
    TAR CPIO CAT XATTR ACL ICONV TEST COVERAGE INSTALL; do
    off+=("-DENABLE_$o=OFF")
  done
  # ZLIB_WINAPI is libarchive's only check that runs a program: it is answered here (Debian's mingw
  # zlib is built without WINAPI) to spare a Wine start; the emulator stays set in the toolchain
  # because CMake 3.25 crashes in CHECK_C_SOURCE_RUNS without one when cross-compiling.
  cmake -S "$srcdir_libarchive" -B "$work/build/libarchive" "${cmake_cross[@]}" "${off[@]}" \
    -DENABLE_ZLIB=ON -DZLIB_LIBRARY="$zlib" -DZLIB_INCLUDE_DIR=$MINGW_ROOT/include \
    -DZLIB_WINAPI:INTERNAL= -DZLIB_WINAPI_WITH_LIB:INTERNAL="$zlib" \
    -DPOSIX_REGEX_LIB=NONE -DBUILD_TESTING=OFF
  cmake --build "$work/build/libarchive" -j"$jobs" --target archive_static
  cp "$work/build/libarchive/libarchive/libarchive_static.a" "$staging/lib/libarchive.a"
  cp "$srcdir_libarchive/libarchive/archive.h" "$srcdir_libarchive/libarchive/archive_entry.h" "$staging/include/"
  license libarchive "$srcdir_libarchive/debian/copyright"
}

build_gtest() {
  cmake -S /usr/src/googletest -B "$work/build/googletest" "${cmake_cross[@]}" \
    -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_CXX_STANDARD=23 -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake --build "$work/build/googletest" -j"$jobs"
  cmake --install "$work/build/googletest"
  license googletest /usr/share/doc/googletest/copyright
}

restore_webview2() {
  local proj=$work/webview2 pkg tfm
  tfm=net$(dotnet --version | cut -d. -f1).0
  mkdir -p "$proj"
  cat >"$proj/restore.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>$tfm</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="$WEBVIEW2_VERSION" />
  </ItemGroup>
</Project>
EOF
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$proj/restore.csproj" --packages "$proj/packages"
  pkg=$proj/packages/microsoft.web.webview2/$WEBVIEW2_VERSION
  cp "$pkg"/build/native/include/*.h "$staging/include/webview2/"
  cp "$pkg/build/native/x64/WebView2Loader.dll" "$staging/bin/"
  license webview2 "$pkg/LICENSE.txt" "$pkg/NOTICE.txt"
  # WebView2.h includes "EventToken.h"; mingw-w64 has it as eventtoken.h, which a case-sensitive
  # file system does not match.
  if [ ! -e "$MINGW_ROOT/include/EventToken.h" ]; then
    printf '%s\n' '#pragma once' '/* mingw-w64 names this header in lower case. */' '#include <eventtoken.h>' \
      >"$staging/include/webview2/EventToken.h"
  fi
}

copy_packaged() {
  # Header-only json and the mingw zlib are copied in, so the cross build needs nothing of /usr/include.
  cp -rL /usr/include/nlohmann "$staging/include/"
  license nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright
  cp "$MINGW_ROOT/lib/libz.a" "$staging/lib/"
  cp "$MINGW_ROOT/include/zlib.h" "$MINGW_ROOT/include/zconf.h" "$staging/include/"
  license zlib /usr/share/doc/libz-mingw-w64-dev/copyright
}

# Each part builds in its own background job, in its own process group (set -m) so that a failure
# or an interruption can stop the whole of every other job; all must succeed.
start_job() { # <name> <function>
  (
    t0=$SECONDS
    "$2"
    echo "== $1 done in $((SECONDS - t0)) s"
  ) >"$work/logs/$1.log" 2>&1 &
  job_names[$!]=$1
}
set -m
# libarchive is the longest (a serial configure of ~460 checks, then ~170 files): it goes first.
fetch_source libarchive
start_job libarchive build_archive
start_job googletest build_gtest
if [ ! -d "$wine_template" ]; then start_job wine-template make_wine_template; fi
start_job webview2 restore_webview2
start_job packaged copy_packaged
fetch_source libsodium
start_job libsodium build_sodium
fetch_source brotli
start_job brotli build_brotli
set +m
failed=""
while ((${#job_names[@]})); do
  rc=0
  wait -n -p finished "${!job_names[@]}" || rc=$?
  name=${job_names[$finished]}
  unset "job_names[$finished]"
  if [ "$rc" != 0 ]; then
    failed=$name
    break
  fi
  tail -n 1 "$work/logs/$name.log" | sed 's/^== /install-windows-deps: /' >&2
done
if [ -n "$failed" ]; then
  say "--- $failed failed; the end of its log:"
  tail -n 30 "$work/logs/$failed.log" >&2
  die "failed: $failed"
fi

# Only what the CMake module uses stays: no pkg-config or CMake package files with staging paths.
rm -rf "$staging/lib/pkgconfig" "$staging/lib/cmake" "$staging/share/man" "$staging/share/doc" "$staging"/lib/*.la

# Smoke check: every library links statically into one exe that runs under Wine.
mkdir -p "$work/smoke"
cat >"$work/smoke/smoke.cpp" <<'EOF'
#include <archive.h>
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <zlib.h>
#include <windows.h>
#include <WebView2.h>
TEST(Smoke, Links) {
  EXPECT_GE(sodium_init(), 0);
  EXPECT_NE(BrotliDecoderVersion(), 0u);
  EXPECT_GT(archive_version_number(), 0);
  EXPECT_NE(zlibVersion(), nullptr);
  EXPECT_EQ(nlohmann::json::parse("[1]").at(0), 1);
  EXPECT_NE(IID_ICoreWebView2.Data1, 0u);
}
EOF
$CXX_CROSS -std=c++23 -O1 -static -DSODIUM_STATIC -DLIBARCHIVE_STATIC \
  -isystem "$staging/include" -isystem "$staging/include/webview2" "$work/smoke/smoke.cpp" \
  -o "$work/smoke/smoke.exe" -L"$staging/lib" -lgtest_main -lgtest -larchive -lz -lbrotlidec -lbrotlicommon -lsodium -lbcrypt \
  >"$work/logs/smoke.log" 2>&1 || { cat "$work/logs/smoke.log" >&2; die "the smoke program did not build"; }
rm -rf "$work/wine"
cp -a "$wine_template" "$work/wine"
"$WINE64" "$work/smoke/smoke.exe" >>"$work/logs/smoke.log" 2>&1 || { cat "$work/logs/smoke.log" >&2; die "the smoke program failed under Wine"; }
WINEPREFIX="$work/wine" wineserver -k || true

cat >"$staging/VERSIONS" <<EOF
key $key
libsodium $built_libsodium (Debian source)
brotli $built_brotli (Debian source)
libarchive $built_libarchive (Debian source; zip and zlib only)
googletest $ver_gtest (Debian package googletest, /usr/src/googletest)
nlohmann-json $ver_json (Debian package nlohmann-json3-dev, headers)
zlib $ver_zlib (Debian package libz-mingw-w64-dev)
compiler $CXX_CROSS $ver_gcc
webview2 $WEBVIEW2_VERSION (NuGet Microsoft.Web.WebView2)
EOF

mv -T "$staging" "$prefix"
staging=""
say "built in $((SECONDS - started)) s"
echo "$prefix"
