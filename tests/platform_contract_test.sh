#!/usr/bin/env bash
# The platform contract, the headers at the top of runtime/platform/, names no system: each
# includes only the C++ standard library's headers (<string>, <system_error>: no ".h") and the
# contract's own headers; and a platform's folder (posix/) holds sources only, no header of its
# own that callers could come to include. The scans are first tried on a small tree of their
# own, so a scan that would find nothing cannot pass.
set -euo pipefail
source_dir=$1

# Prints every include of the contract headers under $1 that is neither; fails when there is none.
offending_includes() {
  local dir=$1 header line name
  local found=1
  for header in "$dir"/*.h; do
    while IFS= read -r line; do
      if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]*)\> ]]; then
        name=${BASH_REMATCH[1]}
        [[ $name == *.h ]] || continue
      elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
        name=${BASH_REMATCH[1]}
        [ -f "$dir/$name" ] && continue
      else
        continue
      fi
      echo "$(basename "$header"): $line"
      found=0
    done <"$header"
  done
  return $found
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <string>\n#include "b.h"\n// #include <unistd.h>\n' >"$work/a.h"
printf '#include <cstdint>\n' >"$work/b.h"
if found=$(offending_includes "$work"); then
  echo "FAIL: the scan takes allowed includes for offences:"
  echo "$found"
  exit 1
fi
for planted in '#include <unistd.h>' '  #  include <sys/types.h>' '#include "fd.h"' '#include <locale.h>'; do
  printf '%s\n' "$planted" >"$work/c.h"
  offending_includes "$work" >/dev/null || { echo "FAIL: the scan misses $planted"; exit 1; }
done
rm "$work/c.h"

# Prints every header inside a platform's folder under $1; fails when there is none.
headers_in_platform_folders() {
  local found
  found=$(find "$1" -mindepth 2 -name '*.h' -o -mindepth 2 -name '*.hpp')
  [ -n "$found" ] && echo "$found"
}

mkdir "$work/posix"
printf '// a source\n' >"$work/posix/file_io.cpp"
if found=$(headers_in_platform_folders "$work"); then
  echo "FAIL: the scan takes a platform's sources for headers:"
  echo "$found"
  exit 1
fi
printf '#pragma once\n' >"$work/posix/fd.h"
headers_in_platform_folders "$work" >/dev/null || { echo "FAIL: the scan misses posix/fd.h"; exit 1; }

if found=$(headers_in_platform_folders "$source_dir/runtime/platform"); then
  echo "a platform's folder holds headers (the contract is runtime/platform/*.h):"
  echo "$found"
  exit 1
fi
if found=$(offending_includes "$source_dir/runtime/platform"); then
  echo "the platform contract includes system headers:"
  echo "$found"
  exit 1
fi
echo "the platform contract ($(cd "$source_dir/runtime/platform" && echo *.h)) names no system" \
  "header, and no platform's folder holds a header"
