#!/usr/bin/env bash
# The Python example (examples/bacc.py) against a build, with the build's module zan: it binds
# the build's zanlib.exe through libzanrt's C interface, plays one seeded stake on the headless
# console and prints the Banker's last words and the credit; the same seed plays the same game.
# A module of another layout (its text changed, its identifier made from it) is refused at the
# bind as another build; one whose text no longer hashes to its identifier does not import.
set -euo pipefail
script=$1
bin_dir=$2
lib_dir=$3
python_dir=$4
sanitized=${5:-OFF}
case $sanitized in ON | TRUE | 1) echo "python3 cannot load the sanitizers' libzanrt"; exit 77 ;; esac
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 77; }

# Run from the directory that holds zanlib.exe: a build tree's libzanrt looks in the current
# directory (python3 itself lies elsewhere).
play() {
  (cd "$bin_dir" && LD_LIBRARY_PATH=$lib_dir PYTHONPATH=$python_dir python3 "$script" "$@")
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
said=$(cd / && LD_LIBRARY_PATH=$lib_dir PYTHONPATH=$python_dir PATH=/usr/bin:/bin python3 "$script" \
  </dev/null 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "without the library the example ended with $status: $said"; exit 1; }
grep -qx 'bacc.py: no zanlib.exe in /usr/bin, /, /bin' <<<"$said" ||
  { echo "without the library the example said: $said"; exit 1; }

# A routine named with another signature than the library's, or one the library lacks, is
# refused at the bind, naming it.
for use in '"BACC": zan.SIG_NONE' '"BACCX": zan.SIG_FLOAT'; do
  said=$(cd "$bin_dir" && LD_LIBRARY_PATH=$lib_dir PYTHONPATH=$python_dir python3 -c "
import zan
try:
    zan.bind('check', {$use})
except zan.Error as error:
    print(error.status == zan.CANNOT_RUN, error.message)
else:
    print('bound')" 2>&1)
  name=${use%%\":*}
  grep -q "^True .*${name#\"}" <<<"$said" || { echo "bind with {$use}: $said"; exit 1; }
done

# The module with another layout (tests/python_other_layout.py).
other=$(mktemp -d)
trap 'rm -rf "$other"' EXIT
python3 "$(dirname "$0")/python_other_layout.py" "$python_dir" "$other"
status=0
said=$(cd "$bin_dir" && LD_LIBRARY_PATH=$lib_dir PYTHONPATH=$other python3 "$script" 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "a module of another layout ended with $status: $said"; exit 1; }
grep -q '^bacc.py: .*another build' <<<"$said" || { echo "a module of another layout: $said"; exit 1; }
# Its identifier back, its text still changed: the module refuses to import.
sed -i "s/^LAYOUT_ID = .*/$(grep '^LAYOUT_ID = ' "$python_dir/zan/_layout.py")/" "$other/zan/_layout.py"
status=0
said=$(cd "$bin_dir" && LD_LIBRARY_PATH=$lib_dir PYTHONPATH=$other python3 "$script" 2>&1) || status=$?
[ "$status" -ne 0 ] && grep -q "ImportError: zan: the module's layout text is not the layout" <<<"$said" ||
  { echo "a module whose text is not its layout: $status, $said"; exit 1; }
echo "the Python example plays, and a module of another layout is refused"
