#!/usr/bin/env bash
# The ABI check's rules (tests/abi_check.sh), on a small library of its own recorded once and
# rebuilt changed: a rebuild of the same sources passes; a field added to a structure an
# exported function takes is an incompatible change under the same soname; a function added is
# an addition that the record must take in; a new soname has no record yet. The version beside
# the record moves only when the record changes; the symbols file (tests/symbols_check.sh) takes
# a new function with the version given and keeps the versions of the others.
set -euo pipefail
source_dir=$1
command -v abidw >/dev/null && command -v abidiff >/dev/null ||
  { echo "abidw and abidiff (abigail-tools) are not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check="$source_dir/tests/abi_check.sh"
symbols="$source_dir/tests/symbols_check.sh"

cat >"$work/demo.h" <<'H'
struct demo_point {
  int x;
  int y;
};
int demo_sum(const struct demo_point* point);
H
cat >"$work/demo.c" <<'C'
#include "demo.h"
int demo_sum(const struct demo_point* point) { return point->x + point->y; }
C

# Builds the library from the sources as they are now into $work/NAME/, its header beside it.
build() {
  local name=$1 soname=${2:-libdemo.so.1}
  mkdir -p "$work/$name/include"
  cp "$work/demo.h" "$work/$name/include/"
  gcc -g -O2 -shared -fPIC -I"$work" -Wl,-soname,"$soname" "$work/demo.c" -o "$work/$name/$soname"
}

# Runs the check on the build NAME; says its exit status and its report.
run_check() {
  local name=$1 soname=${2:-libdemo.so.1}
  status=0
  said=$(ABI_HEADERS="$work/$name/include" bash "$check" check "$work/$name/$soname" \
    "$work/abi" "RECORD") || status=$?
}

expect() {
  local what=$1 want_status=$2 want_text=$3
  if [ "$status" -ne "$want_status" ] || ! grep -qF "$want_text" <<<"$said"; then
    echo "$what: status $status, wanted $want_status with \"$want_text\":"
    echo "$said"
    exit 1
  fi
}

build v1
ABI_HEADERS="$work/v1/include" bash "$check" record "$work/v1/libdemo.so.1" "$work/abi" 1.0 >/dev/null
[ -s "$work/abi/libdemo.so.1.abi" ] || { echo "nothing recorded"; exit 1; }
version_of() { grep -v '^#' "$work/abi/libdemo.so.1.version"; }
[ "$(version_of)" = 1.0 ] || { echo "the version beside the record: $(version_of)"; exit 1; }
bash "$symbols" record "$work/v1/libdemo.so.1" "$work/demo.symbols" 1.0 >/dev/null
[ "$(cat "$work/demo.symbols")" = "libdemo.so.1 libdemo1 #MINVER#
* Build-Depends-Package: libdemo-dev
 demo_sum@Base 1.0" ] || { echo "the symbols file made: $(cat "$work/demo.symbols")"; exit 1; }
grep -q "$work" "$work/abi/libdemo.so.1.abi" && { echo "the record holds the build's paths"; exit 1; }

build rebuilt
run_check rebuilt
expect "the same sources rebuilt" 0 "its ABI is the recorded one"
ABI_HEADERS="$work/rebuilt/include" bash "$check" record "$work/rebuilt/libdemo.so.1" "$work/abi" 1.5 \
  >/dev/null
[ "$(version_of)" = 1.0 ] || { echo "an unchanged ABI recorded moved the version to $(version_of)"; exit 1; }

sed -i 's/  int y;/  int y;\n  int z;/' "$work/demo.h"
build field_added
run_check field_added
expect "a field added" 1 "an incompatible change to its ABI under the same soname"
grep -qF "'int z'" <<<"$said" || { echo "the report does not name the field: $said"; exit 1; }

sed -i '/  int z;/d' "$work/demo.h"
echo 'int demo_max(const struct demo_point* point);' >>"$work/demo.h"
echo 'int demo_max(const struct demo_point* point) { return point->x > point->y ? point->x : point->y; }' \
  >>"$work/demo.c"
build function_added
run_check function_added
expect "a function added" 1 "an addition that the recorded ABI does not hold yet"
expect "a function added" 1 "RECORD"
grep -qF "demo_max" <<<"$said" || { echo "the report does not name the function: $said"; exit 1; }

status=0
said=$(bash "$symbols" check "$work/function_added/libdemo.so.1" "$work/demo.symbols" RECORD) || status=$?
expect "a function added, in the symbols file" 1 "> demo_max@Base"

# Recorded again, the addition is the record, at the version being made.
ABI_HEADERS="$work/function_added/include" bash "$check" record \
  "$work/function_added/libdemo.so.1" "$work/abi" 2.0 >/dev/null
run_check function_added
expect "the addition recorded" 0 "its ABI is the recorded one"
[ "$(version_of)" = 2.0 ] || { echo "a changed ABI recorded left the version at $(version_of)"; exit 1; }
bash "$symbols" record "$work/function_added/libdemo.so.1" "$work/demo.symbols" 2.0 >/dev/null
grep -qx ' demo_max@Base 2.0' "$work/demo.symbols" && grep -qx ' demo_sum@Base 1.0' "$work/demo.symbols" ||
  { echo "the symbols file after the addition: $(cat "$work/demo.symbols")"; exit 1; }
status=0
said=$(bash "$symbols" check "$work/function_added/libdemo.so.1" "$work/demo.symbols") || status=$?
expect "the addition in the symbols file" 0 "lists every symbol"
status=0
said=$(bash "$symbols" check "$work/v1/libdemo.so.1" "$work/demo.symbols") || status=$?
expect "a function gone, in the symbols file" 1 "< demo_max@Base"

build new_soname libdemo.so.2
run_check new_soname libdemo.so.2
expect "a new soname" 1 "no ABI is recorded for libdemo.so.2"
echo "the ABI check tells incompatible changes from additions"
