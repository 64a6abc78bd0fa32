#!/usr/bin/env bash
# A program takes a library of ours from one place, libzanrt (or the tests' build of it), and
# holds no copy of its own: PROGRAM defines none of the functions LIBRARY (the library linked
# alone) defines. unit_tests so takes the console library (the output engine, the key decoder,
# the terminal description), and zanplay the platform layer. The scan is first shown to find
# MARKER, a name of the library's own, among the library's functions. The functions of BELOW (a
# library LIBRARY is linked alone with, which PROGRAM may hold for its own use) are left out.
#   one_copy_test.sh PROGRAM LIBRARY MARKER [BELOW]
set -euo pipefail
program=$1
library=$2
marker=$3
below=${4:-}

defined() { nm --defined-only "$1" | awk '$2 == "T" || $2 == "t" { print $3 }' | grep zan | sort -u; }

ours=$(defined "$library")
[ -z "$below" ] || ours=$(comm -23 <(echo "$ours") <(defined "$below"))
echo "$ours" | grep -q "$marker" || { echo "FAIL: no function of $marker found in $library"; exit 1; }
twice=$(comm -12 <(defined "$program") <(echo "$ours"))
if [ -n "$twice" ]; then
  echo "$(basename "$program") has its own copy of functions of $(basename "$library"):"
  echo "$twice" | c++filt | head -20
  exit 1
fi
echo "$(basename "$program") defines none of the functions of $(basename "$library")"
