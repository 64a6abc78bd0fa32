#!/usr/bin/env bash
# What `cmake --install` leaves is what a game programmer gets: the programs and zanlib.exe in
# bin/, libzanrt in lib/, the headers in include/zan/, and all of it runnable from there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zanplay bin/adieu bin/zanlib.exe lib/libzanrt.so include/zan/runtime.h \
         include/zan/zanlib.h include/zan/zanlib_build.h; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done

status=0
notice=$("$prefix/bin/zanlib.exe") || status=$?
[ "$status" -eq 1 ] || { echo "zanlib.exe ended with $status, not 1"; exit 1; }
[ "$notice" = $'\nzanlib.exe is the routine library of the ZAN game and cannot be run as a program.' ] ||
  { echo "zanlib.exe said: $notice"; exit 1; }
"$prefix/bin/zanplay" --help | grep -q '^usage: zanplay' || { echo "installed zanplay does not run"; exit 1; }
echo "installed layout runs"
