#!/usr/bin/env bash
# The man page of the C face renders without a warning and documents every
# call that tarnxml/tarnxml.h declares, so that a call added to the header
# fails this check until the page has it.
#   c_man_page_check.sh PAGE HEADER
set -uo pipefail
page="$1"
header="$2"
command -v man >/dev/null 2>&1 || {
  echo "SKIP: man is not installed (man-db)"
  exit 77
}
warnings="$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)" || {
  echo "FAIL: man could not render $page: $warnings"
  exit 1
}
[[ -z "$warnings" ]] || {
  echo "FAIL: $page renders with warnings:"
  echo "$warnings"
  exit 1
}
text="$(MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -b)"
calls="$(grep -oE '\btarnxml_[a-z_]+\(' "$header" | tr -d '(' | sort -u)"
[[ -n "$calls" ]] || {
  echo "FAIL: no call found in $header"
  exit 1
}
missing=0
for call in $calls; do
  # Its synopsis line, and its entry among the calls.
  grep -qE "\\b${call}\\(" <<<"$text" || {
    echo "FAIL: the synopsis lacks $call"
    missing=1
  }
  grep -qE "^ *(${call}|.*, ${call}|${call},.*)$" <<<"$text" || {
    echo "FAIL: no entry for $call among the calls"
    missing=1
  }
done
((missing == 0)) || exit 1
echo "every call of $(basename "$header") is documented: $(wc -w <<<"$calls") calls"
