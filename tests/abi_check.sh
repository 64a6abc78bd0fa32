#!/usr/bin/env bash
# A shared library's ABI against the one recorded for its soname, with libabigail:
#   abi_check.sh record LIBRARY ABI_DIR [VERSION]
#       write ABI_DIR/SONAME.abi from LIBRARY (built with -g); with VERSION, also
#       ABI_DIR/SONAME.version, the least version of the package that has this ABI, which is set
#       to VERSION when the record changes (or is new) and kept otherwise
#   abi_check.sh check LIBRARY ABI_DIR [RECORD_COMMAND]
# `check` fails when abidiff finds a change that breaks programs built against the recorded ABI
# under the same soname (its exit bit 8, or any change but an addition: see below), and when it
# finds an addition, such as a function added, that the record does not hold yet: the record is
# then made again in the same commit (RECORD_COMMAND says how). A new soname needs a record of
# its own. Exit 77 when libabigail is not installed.
set -euo pipefail
mode=$1
library=$2
abi_dir=$3
record_command=${4:-"bash $0 record $library $abi_dir"}
command -v abidw >/dev/null && command -v abidiff >/dev/null ||
  { echo "abidw and abidiff (abigail-tools) are not installed"; exit 77; }

soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ -n "$soname" ] || { echo "$library has no soname"; exit 1; }
record=$abi_dir/$soname.abi
# Only the public headers' types count; the build's own paths are left out, so that the record
# made from any checkout of the same sources is the same file.
headers=$(dirname "$(readlink -f "$0")")/../include
[ -z "${ABI_HEADERS:-}" ] || headers=$ABI_HEADERS

describe() {
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --headers-dir "$headers" --drop-private-types "$1" | sed "s|path='[^']*/|path='|"
}

case $mode in
  record)
    mkdir -p "$abi_dir"
    describe "$library" >"$record.new"
    version=${4:-}
    version_file=$abi_dir/$soname.version
    if [ -n "$version" ] && { [ ! -f "$version_file" ] || ! cmp -s "$record" "$record.new"; }; then
      {
        echo "# The least version of the package of $soname whose library has the ABI of"
        echo "# $soname.abi beside this file: what a program built against it needs. Set by"
        echo "# the record of a changed ABI to the version being made."
        echo "$version"
      } >"$version_file"
      echo "the ABI of $soname is that of version $version on"
    fi
    mv "$record.new" "$record"
    echo "recorded the ABI of $soname in $record"
    ;;
  check)
    [ -f "$record" ] || {
      echo "no ABI is recorded for $soname: record it in the same commit with"
      echo "  $record_command"
      exit 1
    }
    current=$(mktemp)
    trap 'rm -f "$current"' EXIT
    describe "$library" >"$current"
    status=0
    report=$(abidiff --no-show-locs "$record" "$current") || status=$?
    if [ $((status & 3)) -ne 0 ]; then
      echo "abidiff failed ($status):"
      echo "$report"
      exit 1
    fi
    # abidiff sets bit 8 only for what it knows breaks programs (a symbol removed); a type
    # changed under a function, such as a field added to a structure the function takes, is
    # bit 4 alone, left for a person to judge. Here only a change that adds and changes nothing
    # (a function or a variable added) counts as compatible: any other is incompatible.
    if [ $((status & 4)) -ne 0 ]; then
      summaries=$(grep 'changes summary:' <<<"$report" || true)
      if [ $((status & 8)) -ne 0 ] || [ -z "$summaries" ] ||
        grep -qE '(^|[^0-9])[1-9][0-9]* (Removed|Changed)' <<<"$summaries"; then
        echo "$soname: an incompatible change to its ABI under the same soname: programs built"
        echo "against the recorded one would break. Undo it, or raise the soname's number (and"
        echo "record the new soname's ABI). abidiff says:"
        echo "$report"
        exit 1
      fi
      echo "$soname: its ABI has an addition that the recorded ABI does not hold yet. Record it"
      echo "again in the same commit with"
      echo "  $record_command"
      echo "abidiff says:"
      echo "$report"
      exit 1
    fi
    echo "$soname: its ABI is the recorded one"
    ;;
  *)
    echo "usage: abi_check.sh record|check LIBRARY ABI_DIR [RECORD_COMMAND]" >&2
    exit 2
    ;;
esac
