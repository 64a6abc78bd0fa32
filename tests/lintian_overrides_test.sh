#!/usr/bin/env bash
# Every lintian override of the packages (debian/*.lintian-overrides and
# debian/source/lintian-overrides) has a comment line directly above it giving its reason, and
# names a tag lintian knows (an override of an unknown tag hides nothing and says nothing).
# lintian itself reports an override that matches nothing (unused-override), at the level
# ./zan package fails on.
set -euo pipefail
debian=$1/debian
command -v lintian-explain-tags >/dev/null || { echo "lintian is not installed"; exit 1; }
failures=0
files=()
for f in "$debian"/*.lintian-overrides "$debian"/source/lintian-overrides; do
  [ -f "$f" ] && files+=("$f")
done
[ ${#files[@]} -gt 0 ] || { echo "no lintian overrides in $debian"; exit 1; }
for f in "${files[@]}"; do
  name=${f#"$debian"/}
  above=""
  number=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    case $line in
      '#'*) above=$line ;;
      *[![:space:]]*)
        if ! [[ $above =~ ^#[[:space:]]*[^[:space:]] ]]; then
          echo "$name:$number: no comment line above the override giving its reason: $line"
          failures=$((failures + 1))
        fi
        # PACKAGE[ TYPE]: TAG [CONTEXT]
        tag=$(sed -E 's/^[^:]*:[[:space:]]*//; s/[[:space:]].*$//' <<<"$line")
        if [ -z "$(lintian-explain-tags "$tag" 2>/dev/null)" ]; then
          echo "$name:$number: lintian knows no tag $tag"
          failures=$((failures + 1))
        fi
        above=""
        ;;
      *) above="" ;;
    esac
  done <"$f"
done
[ "$failures" -eq 0 ] || exit 1
echo "every lintian override has its reason above it and names a known tag"
