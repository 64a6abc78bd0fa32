#!/usr/bin/env bash
# The Python example (examples/bacc.py) against a build: it binds the build's zanlib.exe through
# libzanrt's C interface with ctypes, plays one seeded stake on the headless console and prints
# the Banker's last words and the credit; the same seed plays the same game.
set -euo pipefail
script=$1
bin_dir=$2
lib_dir=$3
include_dir=$4
sanitized=${5:-OFF}
case $sanitized in ON | TRUE | 1) echo "python3 cannot load the sanitizers' libzanrt"; exit 77 ;; esac
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 77; }

# Run from the directory that holds zanlib.exe: a build tree's libzanrt looks in the current
# directory (python3 itself lies elsewhere).
play() {
  (cd "$bin_dir" && LD_LIBRARY_PATH=$lib_dir ZAN_INCLUDE=$include_dir python3 "$script" "$@")
}
first=$(play 1989)
again=$(play 1989)
echo "$first"
[ "$first" = "$again" ] || { echo "the same seed played another game: $again"; exit 1; }
[ "$(sed -n 1p <<<"$first")" = "The Banker takes his cards and waddles out." ] ||
  { echo "not the Banker's farewell"; exit 1; }
grep -qxE 'Credit: (450|550)' <<<"$(sed -n 2p <<<"$first")" || { echo "not the credit of one stake of 50"; exit 1; }
[ "$(wc -l <<<"$first")" -eq 2 ] || { echo "more than two lines"; exit 1; }

# Without zanlib.exe to find the binding asks nothing and says where it looked (python3's own
# directory, the current one, PATH), and the example ends with it.
status=0
said=$(cd / && LD_LIBRARY_PATH=$lib_dir ZAN_INCLUDE=$include_dir PATH=/usr/bin:/bin python3 "$script" \
  </dev/null 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "without the library the example ended with $status: $said"; exit 1; }
grep -qx 'bacc.py: no zanlib.exe in /usr/bin, /, /bin' <<<"$said" ||
  { echo "without the library the example said: $said"; exit 1; }
echo "the Python example plays"
