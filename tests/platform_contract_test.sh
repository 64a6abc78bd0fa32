#!/usr/bin/env bash
# The platform contract, the headers at the top of runtime/platform/, names no system: each
# includes only the C++ standard library's headers (<string>, <system_error>: no ".h") and the
# contract's own headers. The scan is first tried on a small tree of its own, so a scan that
# would find nothing cannot pass.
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

if found=$(offending_includes "$source_dir/runtime/platform"); then
  echo "the platform contract includes system headers:"
  echo "$found"
  exit 1
fi
echo "the platform contract ($(cd "$source_dir/runtime/platform" && echo *.h)) names no system header"
