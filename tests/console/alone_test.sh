#!/usr/bin/env bash
# The console library's tests and the output engine's fuzz replay need no terminfo: neither loads
# libtinfo nor calls setupterm, and both pass in a mount namespace where the terminfo database
# is hidden (ncurses looks in /etc/terminfo, /lib/terminfo and /usr/share/terminfo whatever
# TERMINFO_DIRS says). Exit 77 (skipped) where no mount namespace can be made.
set -euo pipefail
console_tests=$1
engine_replay=$2
engine_corpus=$3

for program in "$console_tests" "$engine_replay"; do
  if readelf -d "$program" | grep -q 'NEEDED.*libtinfo'; then
    echo "$program needs libtinfo: $(readelf -d "$program" | grep NEEDED)"
    exit 1
  fi
  if nm -D --undefined-only "$program" | grep -qw setupterm; then
    echo "$program calls setupterm"
    exit 1
  fi
done

if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "skipped: no mount namespace can be made here to hide the terminfo database"
  exit 77
fi
# shellcheck disable=SC2016  # expanded by the inner shell
unshare --mount --propagation private sh -c '
  for dir in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
    [ -d "$dir" ] && mount -t tmpfs -o ro none "$dir"
  done
  [ -z "$(find /etc/terminfo /lib/terminfo /usr/share/terminfo -mindepth 1 2>/dev/null | head -n 1)" ] ||
    { echo "the terminfo database is still visible"; exit 1; }
  TERMINFO_DIRS=/nonexistent "$1" --gtest_brief=1 && "$2" "$3"' sh "$console_tests" "$engine_replay" \
  "$engine_corpus"
echo "the console library's tests and the engine's fuzz replay pass with no terminfo database"
