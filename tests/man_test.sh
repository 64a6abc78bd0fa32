#!/usr/bin/env bash
# The manual pages format without a warning, as man and groff check them, and each names the
# project's version in its .TH line: the sources say "zan @PROJECT_VERSION@", which the build
# fills in (man/CMakeLists.txt), so that no page keeps the version of another release.
#   man_test.sh SOURCE_MAN_DIR BUILT_MAN_DIR VERSION
set -euo pipefail
source_dir=$1
built_dir=$2
version=$3
command -v man >/dev/null && command -v groff >/dev/null || { echo "man or groff is missing"; exit 77; }
failures=0
# The version field of a page's .TH line: .TH NAME SECTION DATE "SOURCE" "MANUAL".
th_source() { sed -n '1{/^\.TH /s/^\.TH [^ ]* [^ ]* [^ ]* "\([^"]*\)".*/\1/p}' "$1"; }
for source in "$source_dir"/*.[0-9]; do
  name=$(basename "$source")
  page=$built_dir/$name
  if [ "$(th_source "$source")" != "zan @PROJECT_VERSION@" ]; then
    echo "$name: the first line is not .TH with \"zan @PROJECT_VERSION@\": $(head -n 1 "$source")"
    failures=$((failures + 1))
  fi
  if [ ! -f "$page" ]; then
    echo "$name: not made by the build (man/CMakeLists.txt)"
    failures=$((failures + 1))
    continue
  fi
  [ "$(th_source "$page")" = "zan $version" ] || {
    echo "$name: the built page's .TH does not say \"zan $version\": $(head -n 1 "$page")"
    failures=$((failures + 1))
  }
  said=$( { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null; } 2>&1;
          groff -ww -z -man -t "$page" 2>&1)
  if [ -n "$said" ]; then
    echo "$name:"
    echo "$said"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "the manual pages format cleanly and name version $version"
