#!/usr/bin/env bash
# Only the console knows a terminal exists: term.h, termios.h and curses.h (under any directory,
# ncurses.h too) are included nowhere in the product's folders but runtime/console/. The test
# harness under tests/ may include them. The scan is first tried on a small tree of its own, so a
# scan that would find nothing cannot pass.
set -euo pipefail
source_dir=$1
folders=(include runtime zanlib adieu zanplay)

# Prints every offending line of the tree at $1 as FILE:LINE:TEXT; fails when there is none.
offending_includes() {
  local root=$1
  (cd "$root" && grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*/)?(term|termios|n?curses)\.h[>"]' \
    "${folders[@]}" | grep -v '^runtime/console/')
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for folder in "${folders[@]}"; do mkdir -p "$work/$folder"; done
mkdir -p "$work/include/zan" "$work/runtime/console" "$work/tests"
printf '#include <term.h>\n#include <termios.h>\n' >"$work/runtime/console/allowed.cpp"
printf '#include <termios.h>\n' >"$work/tests/harness.cpp"
printf '#include <string>\n// #include <term.h> in a comment\nint x;\n' >"$work/runtime/clean.cpp"
if found=$(offending_includes "$work"); then
  echo "FAIL: the scan takes allowed or commented includes for offences:"
  echo "$found"
  exit 1
fi
for planted in 'include/zan/a.h:#include <termios.h>' 'runtime/b.cpp:  #  include "term.h"' \
  'zanlib/c.cpp:#include <ncursesw/curses.h>' 'adieu/d.cpp:#include <ncurses.h>' \
  'zanplay/e.cpp:#include <sys/termios.h>'; do
  file=${planted%%:*}
  printf '%s\n' "${planted#*:}" >"$work/$file"
  if ! offending_includes "$work" | grep -q "^$file:"; then
    echo "FAIL: the scan misses ${planted#*:} in $file"
    exit 1
  fi
  rm "$work/$file"
done

for folder in "${folders[@]}"; do
  [ -d "$source_dir/$folder" ] || { echo "FAIL: no folder $folder in $source_dir"; exit 1; }
done
if found=$(offending_includes "$source_dir"); then
  echo "FAIL: a terminal header included outside runtime/console/:"
  echo "$found"
  exit 1
fi
echo "terminal headers are included only in runtime/console/"
