#!/usr/bin/env bash
# libzanrt-dev is Multi-Arch: same, so its amd64 and i386 packages must be installable together:
# every file both hold at one path the same bytes. The headers of the amd64 package built here
# (PACKAGE_DIR/libzanrt-dev_*.deb) against those of an -m32 build of the same sources (Debian's
# gcc-multilib), configured as the package build configures it for i386: the headers they share
# are the same, and the only ones that differ, the build identifier's (it hashes the sizes of the
# structures passed across, which differ with the word size), are each in its architecture's own
# include directory, /usr/include/<triplet>/zan/. Then a C program finds that header through the
# amd64 package's zan.pc and its CMake package, with nothing installed in the system's own
# include directories.
#   multiarch_test.sh PACKAGE_DIR [JOBS]
set -euo pipefail
package_dir=$(cd "$1" && pwd)
jobs=${2:-4}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$package_dir/multiarch
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

deb=$(ls "$package_dir"/libzanrt-dev_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no libzanrt-dev package in $package_dir"; exit 1; }
native=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ "$native" = x86_64-linux-gnu ] || { echo "the -m32 build is made on amd64 only, not $native"; exit 1; }
other=$(dpkg-architecture -ai386 -qDEB_HOST_MULTIARCH 2>/dev/null)
dpkg-deb -x "$deb" "$work/$native"
# The library too, which the CMake package's imported target names.
runtime_deb=$(ls "$package_dir"/libzanrt1_*.deb 2>/dev/null | head -n 1)
[ -n "$runtime_deb" ] || { echo "no libzanrt1 package in $package_dir"; exit 1; }
dpkg-deb -x "$runtime_deb" "$work/runtime"

# The sources built with -m32 as debhelper configures them for i386 (debian/rules adds the
# include directory), without the tests, installed into a directory of their own.
[ -d /usr/lib/gcc/x86_64-linux-gnu/*/32 ] && [ -e /usr/lib32/libtinfo.so ] ||
  { echo "the -m32 build needs gcc-multilib, g++-multilib and lib32ncurses-dev"; exit 1; }
if ! (cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=None \
        -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DZAN_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_INSTALL_LIBDIR="lib/$other" -DCMAKE_INSTALL_BINDIR=games \
        -DZAN_INSTALL_ARCH_INCLUDEDIR="include/$other" &&
      cmake --build "$work/build" -j "$jobs" &&
      DESTDIR="$work/$other" cmake --install "$work/build") >"$work/build.log" 2>&1; then
  tail -n 20 "$work/build.log"
  echo "the -m32 build fails"
  exit 1
fi
class=$(readelf -h "$work/$other/usr/lib/$other/libzanrt.so.1" | awk '/Class:/ {print $2}')
[ "$class" = ELF32 ] || fail "the -m32 build made a $class libzanrt"

# The headers, path by path.
headers() { (cd "$1" && find usr/include -type f | LC_ALL=C sort); }
for path in $(LC_ALL=C sort -u <(headers "$work/$native") <(headers "$work/$other")); do
  if [ -f "$work/$native/$path" ] && [ -f "$work/$other/$path" ]; then
    cmp -s "$work/$native/$path" "$work/$other/$path" ||
      fail "$path differs between $native and $other, and both packages would hold it"
  else
    case $path in
      usr/include/"$native"/* | usr/include/"$other"/*) ;;
      *) fail "$path is in one architecture's headers only, outside its own include directory" ;;
    esac
  fi
done
id_of() {
  sed -n 's/^#define ZANLIB_BUILD_ID "\([0-9a-f]*\)"$/\1/p' "$work/$1/usr/include/$1/zan/zanlib_build.h" \
    2>/dev/null
}
[ -n "$(id_of "$native")" ] || fail "the $native package has no usr/include/$native/zan/zanlib_build.h"
[ -n "$(id_of "$other")" ] || fail "the $other build has no usr/include/$other/zan/zanlib_build.h"
[ "$(id_of "$native")" != "$(id_of "$other")" ] ||
  fail "the build identifiers of $native and $other are the same: nothing needs its own directory"

# The amd64 package's zan.pc and CMake package give the header's directory, here inside the
# unpacked package.
cat >"$work/uses_build_id.c" <<'C'
#include <zan/zan.h>
#include <zan/zanlib_build.h>
const char* build_id(void) { return ZANLIB_BUILD_ID; }
C
root=$work/$native
cp -a "$work/runtime/." "$root/"
# shellcheck disable=SC2046  # pkg-config's words are meant to be split
cc -std=c99 -c "$work/uses_build_id.c" -o "$work/pc.o" \
  $(PKG_CONFIG_LIBDIR="$root/usr/lib/$native/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root" \
    pkg-config --cflags zan) 2>"$work/pc.log" ||
  fail "zan.pc gives no way to the build identifier's header: $(cat "$work/pc.log")"
mkdir -p "$work/cmake"
cat >"$work/cmake/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(uses_build_id C)
find_package(zan CONFIG REQUIRED)
add_library(uses_build_id OBJECT $work/uses_build_id.c)
target_link_libraries(uses_build_id PRIVATE zan::zanrt)
EOF
(cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$root/usr" &&
  cmake --build "$work/cmake/build") >"$work/cmake.log" 2>&1 ||
  fail "the CMake package gives no way to the build identifier's header: $(tail -n 10 "$work/cmake.log")"

[ "$failures" -eq 0 ] || exit 1
echo "libzanrt-dev's headers for $native and an -m32 build for $other differ only in" \
  "usr/include/<triplet>/zan/zanlib_build.h"
