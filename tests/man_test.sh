#!/usr/bin/env bash
# The manual pages format without a warning, as man and groff check them.
set -euo pipefail
man_dir=$1
command -v man >/dev/null && command -v groff >/dev/null || { echo "man or groff is missing"; exit 77; }
failures=0
for page in "$man_dir"/*.[0-9]; do
  said=$( { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null; } 2>&1;
          groff -ww -z -man -t "$page" 2>&1)
  if [ -n "$said" ]; then
    echo "$(basename "$page"):"
    echo "$said"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "the manual pages format cleanly"
