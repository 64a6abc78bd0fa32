#!/usr/bin/env bash
# What `cmake --install` leaves is what a game programmer gets: the programs in bin/, libzanrt
# in lib/ and zanlib.exe in lib/zan/1/, the headers in include/zan/, the CMake package and the
# pkg-config file, the manual pages, all of it runnable from there; and the README's example
# program builds against it by hand, with CMake and with pkg-config.
set -euo pipefail
build=$1
# A build with the sanitizers: the example must be built with them too, or their run-time
# library would not come first in the loader's list.
extra_flags=${2:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zanplay bin/adieu lib/zan/1/zanlib.exe lib/libzanrt.so lib/libzanrt.so.1 \
         include/zan/runtime.h include/zan/errors.h include/zan/zanlib.h include/zan/zanlib_build.h \
         lib/cmake/zan/zanConfig.cmake lib/pkgconfig/zan.pc share/man/man6/zanplay.6 \
         share/man/man6/adieu.6 share/man/man3/zan.3; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
soname=$(readelf -d "$prefix/lib/libzanrt.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libzanrt.so.1 ] || { echo "libzanrt's soname: $soname"; exit 1; }

# The run-time's test hooks stay out of what a game programmer builds on: out of the installed
# headers, and out of the installed library, which exports namespace zan (with its classes' type
# information and virtual tables) and the C interface, and nothing else: none of the standard
# library's template instances, no hidden seam (zan::detail). AddressSanitizer's markers aside.
if hooks=$(grep -rlE 'reset_for_test|set_random_bits' "$prefix/include"); then
  echo "test hooks in the installed headers: $hooks"
  exit 1
fi
runtime_exports=$(nm -DC --defined-only "$prefix/lib/libzanrt.so.1" | cut -d' ' -f3- |
  grep -v '^__odr_asan' || true)
[ -n "$runtime_exports" ] || { echo "libzanrt exports nothing"; exit 1; }
if stray=$(grep -vE '^((typeinfo (name )?|vtable )for )?zan::|^zan_' <<<"$runtime_exports"); then
  echo "libzanrt exports more than its interface:"
  echo "$stray"
  exit 1
fi
if hooks=$(grep -E 'reset_for_test|set_random_bits|zan::detail::' <<<"$runtime_exports"); then
  echo "libzanrt exports its test hooks or hidden seams:"
  echo "$hooks"
  exit 1
fi

status=0
notice=$("$prefix/lib/zan/1/zanlib.exe") || status=$?
[ "$status" -eq 1 ] || { echo "zanlib.exe ended with $status, not 1"; exit 1; }
[ "$notice" = $'\nzanlib.exe is the routine library of the ZAN game and cannot be run as a program.' ] ||
  { echo "zanlib.exe said: $notice"; exit 1; }
"$prefix/bin/zanplay" --help | grep -q '^usage: zanplay' || { echo "installed zanplay does not run"; exit 1; }

# The library exports its routine table and nothing else (AddressSanitizer adds a marker of its
# own for each exported variable).
exports=$(nm -D --defined-only "$prefix/lib/zan/1/zanlib.exe" | awk '$3 !~ /^__odr_asan/ {print $3}')
[ "$exports" = zan_routine_table ] || { echo "zanlib.exe exports: $exports"; exit 1; }

# The README's example for game programmers, built the three ways the README gives, run in a
# game's directory that holds a zanlib.exe of another build: the installed one is the one
# bound. Without a terminal the card game cannot start, but the library is bound by then: the
# example says so, and prints the credit it kept.
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir "$prefix/src" "$prefix/game"
awk '/^```cpp$/ {inside = 1; next} /^```$/ {if (inside) exit} inside' "$source_dir/README.md" \
  >"$prefix/src/mygame.cpp"
awk '/^```cmake$/ {inside = 1; next} /^```$/ {if (inside) exit} inside' "$source_dir/README.md" \
  >"$prefix/src/CMakeLists.txt"
cp "$build/tests/fakes/fake_other_build.so" "$prefix/game/zanlib.exe"

c++ -std=c++20 $extra_flags "$prefix/src/mygame.cpp" -I"$prefix/include" -L"$prefix/lib" -lzanrt \
  -Wl,-rpath,"$prefix/lib" -o "$prefix/mygame-plain"
cmake -S "$prefix/src" -B "$prefix/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$extra_flags" >/dev/null
cmake --build "$prefix/cmake-build" >/dev/null
cp "$prefix/cmake-build/mygame" "$prefix/mygame-cmake"
# shellcheck disable=SC2046  # pkg-config's words are meant to be split
c++ -std=c++20 $extra_flags "$prefix/src/mygame.cpp" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs zan) \
  -Wl,-rpath,"$prefix/lib" -o "$prefix/mygame-pc"

# The error classes in a header of their own that stands alone: a program that throws and
# catches them includes zan/errors.h and nothing else, and their type information is libzanrt's.
cat >"$prefix/src/errors_alone.cpp" <<'CPP'
#include <zan/errors.h>

#include <cstring>

int main() {
  try {
    throw zan::CannotRun("no terminal to run in");
  } catch (const zan::RuntimeError& e) {
    return std::strcmp(e.what(), "no terminal to run in") == 0 ? 0 : 1;
  }
}
CPP
c++ -std=c++20 -Wall -Wextra -Wpedantic -Werror $extra_flags "$prefix/src/errors_alone.cpp" \
  -I"$prefix/include" -L"$prefix/lib" -lzanrt -Wl,-rpath,"$prefix/lib" -o "$prefix/errors-alone"
"$prefix/errors-alone" || { echo "zan/errors.h alone: a CannotRun is not caught as a RuntimeError"; exit 1; }
nm -DC --undefined-only "$prefix/errors-alone" | grep -qF 'zan::CannotRun::~CannotRun()' ||
  { echo "zan/errors.h alone: the program has a CannotRun of its own, not libzanrt's"; exit 1; }

for way in plain cmake pc; do
  status=0
  said=$(cd "$prefix/game" && setsid --wait "$prefix/mygame-$way" </dev/null 2>"$prefix/mygame.err") ||
    status=$?
  [ "$status" -eq 1 ] || { echo "the example built $way ended with $status, not 1"; exit 1; }
  [ "$said" = "You leave the Banker with 500." ] || { echo "the example built $way said: $said"; exit 1; }
  [ "$(cat "$prefix/mygame.err")" = "mygame: no terminal to run in" ] ||
    { echo "the example built $way, its errors: $(cat "$prefix/mygame.err")"; exit 1; }
done

# The examples of the C interface, as installed: the C game program builds with pkg-config as
# C99 with every warning an error, and with its CMakeLists.txt, and runs as the README's does;
# the Python one binds the installed zanlib.exe (not the game directory's) and plays its stake;
# zan_c(3) shows the C program as it is installed.
examples=$prefix/share/doc/libzanrt-dev/examples
for f in mygame.c CMakeLists.txt bacc.py; do
  [ -f "$examples/$f" ] || { echo "missing after install: share/doc/libzanrt-dev/examples/$f"; exit 1; }
done
[ -f "$prefix/share/man/man3/zan_c.3" ] || { echo "missing after install: share/man/man3/zan_c.3"; exit 1; }
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror $extra_flags "$examples/mygame.c" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs zan) \
  -Wl,-rpath,"$prefix/lib" -o "$prefix/mygame-c"
status=0
said=$(cd "$prefix/game" && setsid --wait "$prefix/mygame-c" </dev/null 2>"$prefix/mygame.err") ||
  status=$?
[ "$status" -eq 1 ] && [ "$said" = "You leave the Banker with 500." ] &&
  [ "$(cat "$prefix/mygame.err")" = "mygame: no terminal to run in" ] ||
  { echo "the C example: $status, $said, $(cat "$prefix/mygame.err")"; exit 1; }
mkdir "$prefix/c-example"
cp "$examples/mygame.c" "$examples/CMakeLists.txt" "$prefix/c-example/"
cmake -S "$prefix/c-example" -B "$prefix/c-example/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror $extra_flags" >"$prefix/c-example.log" 2>&1 &&
  cmake --build "$prefix/c-example/build" >>"$prefix/c-example.log" 2>&1 ||
  { cat "$prefix/c-example.log"; echo "the C example does not build with its CMakeLists.txt"; exit 1; }
status=0
said=$(cd "$prefix/game" && setsid --wait "$prefix/c-example/build/mygame" </dev/null 2>&1) ||
  status=$?
[ "$status" -eq 1 ] && [ "$said" = "mygame: no terminal to run in
You leave the Banker with 500." ] ||
  { echo "the C example built with CMake: $status, $said"; exit 1; }
page_example=$(awk '/^\.EX$/ {inside = 1; next} /^\.EE$/ {exit} inside' \
  "$prefix/share/man/man3/zan_c.3" | sed 's/\\e/\\/g')
[ "$page_example" = "$(cat "$examples/mygame.c")" ] ||
  { echo "zan_c(3)'s example is not examples/mygame.c"; exit 1; }
page_cmake=$(awk '/^\.EX$/ {n++; inside = n == 2; next} /^\.EE$/ {inside = 0} inside' \
  "$prefix/share/man/man3/zan_c.3" | sed -e 's/\\-/-/g' -e 's/\\e/\\/g')
[ "$page_cmake" = "$(cat "$examples/CMakeLists.txt")" ] ||
  { echo "zan_c(3)'s CMakeLists.txt is not the installed one: $page_cmake"; exit 1; }
if [ -z "$extra_flags" ]; then  # python3 cannot load the sanitizers' libzanrt
  said=$(cd "$prefix/game" && LD_LIBRARY_PATH="$prefix/lib" PYTHONPATH="$prefix/lib/python3/dist-packages" \
    python3 "$examples/bacc.py" 2>&1) ||
    { echo "the Python example failed: $said"; exit 1; }
  grep -qxE 'Credit: (450|550)' <<<"$said" || { echo "the Python example said: $said"; exit 1; }
fi

# zanlib.exe carries the checksum of its own bytes, made after the install's last rewrite of
# it: an install that strips still binds. A strip after the install breaks the checksum, the
# binding refuses the file before loading it, and the build tree's zan_seal makes it anew.
run_example() {
  status=0
  said=$(cd "$prefix/game" && setsid --wait "$prefix/mygame-plain" </dev/null 2>"$prefix/mygame.err") ||
    status=$?
}
rm "$prefix/lib/zan/1/zanlib.exe"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
cmp -s "$prefix/lib/zan/1/zanlib.exe" "$build/bin/zanlib.exe" && { echo "the install did not strip"; exit 1; }
run_example
[ "$status" -eq 1 ] && [ "$said" = "You leave the Banker with 500." ] ||
  { echo "after an install that strips, the example: $status, $said, $(cat "$prefix/mygame.err")"; exit 1; }
strip --strip-unneeded --remove-section=.comment "$prefix/lib/zan/1/zanlib.exe"
run_example
[ "$status" -eq 1 ] && [ -z "$said" ] ||
  { echo "a stripped library was bound: $status, $said"; exit 1; }
# The message is laid out in 80 columns: its lines joined again, it is the one sentence.
[ "$(sed -z 's/\n */ /g; s/ $//' "$prefix/mygame.err")" = \
  "mygame: $prefix/lib/zan/1/zanlib.exe: damaged routine library (its bytes do not match its checksum)" ] ||
  { echo "the example's errors with a stripped library: $(cat "$prefix/mygame.err")"; exit 1; }
"$build/bin/zan_seal" "$prefix/lib/zan/1/zanlib.exe"
run_example
[ "$status" -eq 1 ] && [ "$said" = "You leave the Banker with 500." ] ||
  { echo "sealed again, the example: $status, $said, $(cat "$prefix/mygame.err")"; exit 1; }
echo "installed layout runs"
