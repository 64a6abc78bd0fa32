#!/usr/bin/env bash
# The unit tests take the console library (the output engine, the key decoder, the terminal
# description) from one place, the tests' build of libzanrt: unit_tests itself defines none of
# the functions the console library defines (it would otherwise hold a second copy beside the one
# the consoles inside libzanrt use). The scan is first shown to find the library's own functions.
set -euo pipefail
unit_tests=$1
console_alone=$2

defined() { nm --defined-only "$1" | awk '$2 == "T" || $2 == "t" { print $3 }' | grep zan | sort -u; }

library=$(defined "$console_alone")
echo "$library" | grep -q 'TerminalOutput' ||
  { echo "FAIL: no function of the output engine found in $console_alone"; exit 1; }
twice=$(comm -12 <(defined "$unit_tests") <(echo "$library"))
if [ -n "$twice" ]; then
  echo "unit_tests has its own copy of the console library's functions:"
  echo "$twice" | c++filt | head -20
  exit 1
fi
echo "unit_tests defines none of the console library's functions: it takes them from libzanrt"
