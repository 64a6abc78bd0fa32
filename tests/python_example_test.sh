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

# The module with another layout: a copy whose Registers has a member moved, its identifier made
# from the changed text as the build would make it.
other=$(mktemp -d)
trap 'rm -rf "$other"' EXIT
cp -r "$python_dir/zan" "$other/zan"
python3 - "$other/zan/_layout.py" <<'EOF2'
import hashlib, re, sys
path = sys.argv[1]
text = open(path).read()
layout = re.search(r'LAYOUT = """\\\n(.*)"""', text, re.S).group(1)
changed = layout.replace("struct Registers size 16 align 2: ax@0 bx@2", "struct Registers size 16 align 2: bx@0 ax@2")
assert changed != layout, "no Registers line to change"
ident = hashlib.sha256(changed.encode("ascii")).hexdigest()[:32]
text = text.replace(layout, changed)
text = re.sub(r'LAYOUT_ID = "[0-9a-f]+"', 'LAYOUT_ID = "%s"' % ident, text)
open(path, "w").write(text)
EOF2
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
