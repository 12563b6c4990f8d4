#!/usr/bin/env bash
# Builds the Debian package of VELKA: a Release build that records the packaged installer kind
# "deb" in the program, then CPack's DEB generator. Prints the path of the .deb on the last line.
#
#   packaging/build-deb.sh [-B <build folder>] [-D<setting>=<value> ...]
#
# Extra -D settings go to CMake unchanged (the maker's VELKA_* settings, for example). The build
# folder defaults to build-deb/ in the repository and is reused by later runs.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$repo/build-deb
settings=()
while (($#)); do
    case $1 in
        -B) build_dir=$2; shift 2 ;;
        -B*) build_dir=${1#-B}; shift ;;
        -D*) settings+=("$1"); shift ;;
        *) echo "build-deb.sh: unknown argument '$1' (expected -B <folder> or -D<setting>=<value>)" >&2; exit 2 ;;
    esac
done

# CPack itself writes the archive with root ownership, so fakeroot is not needed; dpkg-shlibdeps
# finds the runtime dependencies and dpkg-deb checks the result.
missing=()
for tool in cmake cpack ninja dpkg-shlibdeps dpkg-deb gzip; do
    command -v "$tool" > /dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "build-deb.sh: missing tools: ${missing[*]} (Debian packages: cmake ninja-build dpkg-dev gzip)" >&2
    exit 1
fi

# Debian's hardening flags, as its own packages are built with. CMake reads them from the
# environment on the first configuration of a build folder only.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The package's program is stripped, so the debugging information (-g) would only cost build time.
without_debug_info() { local flags=" $* "; flags=${flags// -g / }; echo "$flags"; }
CXXFLAGS=$(without_debug_info "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)")
CFLAGS=$(without_debug_info "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)")
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS CFLAGS LDFLAGS

# The package holds the program only: no tests, and installing builds nothing but the program.
# The optimization level is Debian's (-O2, from the flags above) rather than CMake's -O3 for
# Release, which only lengthens the build of a program that waits on its web view. The prefix is
# the package's, so that the program library's private folder is Debian's (lib/<multiarch>/velka).
mkdir -p "$build_dir"
nice cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG \
    -DVELKA_BUILD_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    "${settings[@]}" -DVELKA_PACKAGE_KIND=deb > "$build_dir/configure.log" 2>&1 \
    || { cat "$build_dir/configure.log" >&2; exit 1; }
rm -f "$build_dir/configure.log"
nice cmake --build "$build_dir" --target velka -j "${VELKA_BUILD_JOBS:-6}"

rm -f "$build_dir"/velka_*.deb
(cd "$build_dir" && cpack -G DEB > cpack.log 2>&1) || { cat "$build_dir/cpack.log" >&2; exit 1; }
deb=$(ls "$build_dir"/velka_*.deb)
dpkg-deb --info "$deb" > /dev/null
echo "$deb"
