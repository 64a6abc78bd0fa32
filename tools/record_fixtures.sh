#!/usr/bin/env bash
# Records the recordings in tests/fixtures/recordings/ again, each as a player would make it: the
# program runs in a tmux window of 80x25 in a scratch directory holding the fixtures' KEYS.ZAN
# (and MARK.ZAN for a graduation), and each key of its script is typed once the recording has
# written the marker of the wait that reads it, so every key reaches the question it answers.
#   tools/record_fixtures.sh BIN_DIR [NAME...]     (./zan record-fixtures builds BIN_DIR first)
# NAME is a recording's name without .cast (bacc, keys, title, graduation); default every one.
# A change that means to alter what the programs send records them again in the same commit and
# says why; `zanplay --verify` of each is part of ./zan test.
set -euo pipefail

usage() { echo "usage: tools/record_fixtures.sh BIN_DIR [bacc|keys|title|graduation ...]" >&2; exit 2; }
[ $# -ge 1 ] || usage
bin=$(readlink -f "$1")
shift
here=$(dirname "$(readlink -f "$0")")
out="$(dirname "$here")/tests/fixtures/recordings"
[ -x "$bin/zanplay" ] || { echo "record_fixtures: no zanplay in $bin" >&2; exit 1; }
command -v tmux >/dev/null || { echo "record_fixtures: tmux is needed (apt-get install tmux)" >&2; exit 1; }

# Each recording: the program's arguments after --record FILE, then "--", then its keys as tmux
# names them (one key each: a letter, Space, Enter, BSpace, Escape, F1...).
declare -A args=(
  [bacc]="--seed 7 BACC"
  [keys]="--seed 7 KEYS"
  [title]="--seed 7"
  [graduation]="--seed 7"
)
declare -A keys=(
  # Two hands at the Banker's table: a stake of 100 and a third card (lost), then 50 and none.
  [bacc]="1 0 0 Enter y y 5 0 Enter n n"
  # F3's text changed to ALL, with a typing mistake put right, then the editor left.
  [keys]="3 Enter A L L BSpace L Enter 0 Enter"
  # The title, the menu, the title again from the menu, then Quit.
  [title]="Space t Space q"
  # The title, G, then adieu: the screen parts, the farewell panel's three pages, the
  # introduction, Esc.
  [graduation]="Space g a b c Escape"
)
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(bacc keys title graduation)
for name in "${names[@]}"; do [ -n "${args[$name]:-}" ] || usage; done

socket="zan-fixtures-$$"
work=$(mktemp -d)
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The markers written so far: one at each wait for a key.
marks() {
  local n=0
  [ ! -f "$1" ] || n=$(grep -c '^\[[0-9.]*, "m", ' "$1" || true)
  echo "${n:-0}"
}

# Waits up to 30 s for a condition (a command), failing with what was waited for.
await() {
  local what=$1; shift
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -lt 600 ] || { echo "record_fixtures: $name: no $what after 30 s" >&2; \
      tmux -L "$socket" capture-pane -p -t "$name" >&2 2>/dev/null || true; exit 1; }
    sleep 0.05
  done
}
has_marks() { [ "$(marks "$1")" -ge "$2" ]; }

mkdir -p "$out"
for name in "${names[@]}"; do
  dir="$work/$name"
  mkdir -p "$dir"
  printf '%s\r\n' LOOK INVENTORY "TAKE ALL" DROP "OPEN DOOR" EXAMINE NORTH SOUTH EAST WEST \
    >"$dir/KEYS.ZAN"
  [ "$name" != graduation ] || printf '314159' >"$dir/MARK.ZAN"
  cast="$dir/$name.cast"
  # shellcheck disable=SC2086
  # The default pace, for zanplay and adieu alike, so that the recording plays at the game's own.
  tmux -L "$socket" -u -f /dev/null new-session -d -s "$name" -x 80 -y 25 -c "$dir" \
    "env -u ZAN_PACE_US LANG=C.UTF-8 '$bin/zanplay' --record '$cast' ${args[$name]} \
      2>'$dir/stderr'; echo \$? >'$dir/status'"
  read -r -a script <<<"${keys[$name]}"
  sent=0
  for key in "${script[@]}"; do
    await "wait for key $((sent + 1)) ($key)" has_marks "$cast" $((sent + 1))
    sleep 0.3  # a player's gap, so that the recording plays back as one
    tmux -L "$socket" send-keys -t "$name" "$key"
    sent=$((sent + 1))
  done
  await "end of the program" test -s "$dir/status"
  status=$(cat "$dir/status")
  if [ "$status" != 0 ]; then
    echo "record_fixtures: $name: zanplay ended with status $status" >&2
    cat "$dir/stderr" >&2
    exit 1
  fi
  inputs=$(grep -c '^\[[0-9.]*, "i", ' "$cast" || true)
  [ "$inputs" -eq "$sent" ] || {
    echo "record_fixtures: $name: $sent keys typed, $inputs recorded" >&2
    exit 1
  }
  cp "$cast" "$out/$name.cast"
  echo "record_fixtures: $out/$name.cast: $sent keys, $(wc -l <"$cast") lines, $(wc -c <"$cast") bytes"
done
