#!/usr/bin/env bash
# Every C++ source the project keeps follows its .clang-format: clang-format would change nothing.
set -euo pipefail
source_dir=$1
format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "clang-format is not installed" >&2
  exit 77
fi
cd "$source_dir"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
[ ${#files[@]} -gt 0 ] || { echo "no sources found under $source_dir" >&2; exit 1; }
"$format" --dry-run --Werror "${files[@]}"
