#!/usr/bin/env bash
# Checks a man page: groff formats it without a warning, and it names every option
# that PROGRAM --help lists (a "--name" in the usage text, as \-\-name in the page).
#
# Usage: tools/check-man.sh PAGE PROGRAM
set -euo pipefail
page=$1
program=$2
[ -f "$page" ] || { echo "check-man: $page not found" >&2; exit 2; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "check-man: groff warns about $page:" >&2
  echo "$warnings" >&2
  exit 1
fi

usage=$("$program" --help)
mapfile -t options < <(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$usage" | sort -u)
[ ${#options[@]} -gt 0 ] || { echo "check-man: $program --help lists no options" >&2; exit 2; }
text=$(sed 's/\\-/-/g' "$page")
missing=()
for o in "${options[@]}"; do
  grep -qE -- "(^|[^a-z-])$o([^a-z0-9-]|$)" <<<"$text" || missing+=("$o")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "check-man: $page does not name these options of $program --help: ${missing[*]}" >&2
  exit 1
fi
echo "check-man: $page formats cleanly and names all ${#options[@]} options of $(basename "$program") --help"
