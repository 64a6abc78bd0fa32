#!/usr/bin/env bash
# The C example (examples/mygame.c) where no zanlib.exe is to be found, its standard input a pipe
# that stays open with a directory that does hold one waiting in it: zan_bind_zanlib asks
# nothing, so the example ends at once with the status and the directories the bind looked in,
# and the line in the pipe is still there, unread. A bind that asked would read it, bind, and say
# something else. The timeout is only a guard against a bind that waits for more.
#   c_example_unbound_test.sh MYGAME BIN_DIR
set -euo pipefail
mygame=$(realpath "$1")
bin_dir=$2
[ -f "$bin_dir/zanlib.exe" ] || { echo "no zanlib.exe in $bin_dir to offer"; exit 1; }
[ ! -e "$(dirname "$mygame")/zanlib.exe" ] || { echo "a zanlib.exe lies beside $mygame"; exit 1; }
command -v setsid >/dev/null || { echo "setsid (util-linux) is missing"; exit 1; }

here=$(cd "$(mktemp -d)" && pwd -P)
trap 'kill "$writer" 2>/dev/null || true; rm -rf "$here"' EXIT
# The pipe's writing end stays open (the sleep holds it) until the test is done.
mkfifo "$here/in"
{ printf '%s\n' "$bin_dir"; exec sleep 600; } >"$here/in" &
writer=$!
exec 3<"$here/in"

status=0
(cd "$here" && PATH=/usr/bin:/bin timeout 60 setsid --wait "$mygame" <&3 >"$here/out" 2>"$here/err") ||
  status=$?
[ "$status" -ne 124 ] || { echo "the example waited on its standard input until the timeout"; exit 1; }
[ "$status" -eq 1 ] || { echo "the example ended with $status: $(cat "$here/err")"; exit 1; }
expected="mygame: no zanlib.exe in $(dirname "$mygame"), $here, /usr/bin, /bin"
[ "$(cat "$here/err")" = "$expected" ] ||
  { echo "the example said: $(cat "$here/err")"; echo "not:           $expected"; exit 1; }
[ ! -s "$here/out" ] || { echo "the example went on to play: $(cat "$here/out")"; exit 1; }
IFS= read -r -t 5 left <&3 || left=
[ "$left" = "$bin_dir" ] || { echo "the line in the pipe was read: '$left' is left"; exit 1; }
echo "the C example asks nothing and ends with status 1"
