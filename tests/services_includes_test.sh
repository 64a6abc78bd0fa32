#!/usr/bin/env bash
# The build's check that the services name no console (runtime/services_includes.cmake): it passes
# on runtime/ as it is, and on small trees of its own it fails on a console's header included by
# a file of the services, under any directory and in either form, and lets default_console.cpp
# and the consoles' own files include one.
set -euo pipefail
source_dir=$1
script=$source_dir/runtime/services_includes.cmake

check() { cmake -DRUNTIME_DIR="$1" -P "$script" >"$work/out" 2>&1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check "$source_dir/runtime" || { echo "FAIL: runtime/ as it is fails the check:"; cat "$work/out"; exit 1; }

tree=$work/runtime
mkdir -p "$tree/console/terminal" "$tree/testing"
printf '#pragma once\n' >"$tree/console/key_decoder.h"
printf '#pragma once\n' >"$tree/console/terminal/terminal_console.h"
printf '#include "terminal_console.h"\n' >"$tree/default_console.cpp"
printf '#include "key_decoder.h"\n' >"$tree/console/terminal/terminal_console.cpp"
printf '#include "zan/console.h"\n// #include "key_decoder.h" is a comment\n' >"$tree/keyboard.cpp"
check "$tree" || { echo "FAIL: allowed includes taken for offences:"; cat "$work/out"; exit 1; }

for planted in 'c_api.cpp:#include "terminal_console.h"' 'internal.h:  #  include <key_decoder.h>' \
  'testing/test_hooks.cpp:#include "terminal/terminal_console.h"'; do
  file=${planted%%:*}
  printf '%s\n' "${planted#*:}" >"$tree/$file"
  if check "$tree"; then
    echo "FAIL: the check misses ${planted#*:} in $file"
    exit 1
  fi
  grep -q "$file" "$work/out" || { echo "FAIL: the check does not name $file:"; cat "$work/out"; exit 1; }
  rm "$tree/$file"
done
echo "the services include no console's header, and the check finds one planted in each place"
