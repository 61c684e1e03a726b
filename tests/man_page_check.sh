#!/usr/bin/env bash
# The man page renders without a warning, and documents every subcommand and
# every option (with its value names) that the program's --help shows: each
# subcommand's options in that subcommand's section, --help and --version
# anywhere. A new option therefore fails this check until the page has it.
#   man_page_check.sh PROGRAM MAN_PAGE
set -uo pipefail
program="$1"
page="$2"
source "$(dirname "${BASH_SOURCE[0]}")/help_options.sh"

if ! command -v man >/dev/null 2>&1; then
  echo "SKIP: man (man-db) is not installed"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 MANPAGER=cat PAGER=cat
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings.txt"
status=$?
if [[ $status -ne 0 || -s "$work/warnings.txt" ]]; then
  fail "man --warnings -l $page: exit $status, warnings:"
  cat "$work/warnings.txt"
fi
[[ -s "$work/page.txt" ]] || fail "the page renders empty"

# Wide enough that no option name is broken at a line end.
MANWIDTH=400 man -l "$page" 2>/dev/null | col -b >"$work/wide.txt"

# section NAME: the lines of the subsection NAME (".SS NAME", drawn indented
# by three spaces) up to the next subsection or section.
section() {
  awk -v name="$1" '$0 == "   " name { on = 1; next } on && /^(   )?[^[:space:]]/ { exit } on' "$work/wide.txt"
}
# has TEXT WORD: WORD stands in TEXT as a word of its own, not inside a longer option.
has() { grep -q -E -- "(^|[^-[:alnum:]])$(sed 's/[][\.*^$|+?(){}]/\\&/g' <<<"$2")([^-[:alnum:]]|$)" <<<"$1"; }

mapfile -t subcommands < <(help_subcommands "$program")
[[ ${#subcommands[@]} -gt 0 ]] || fail "'$program --help' lists no subcommands"
checked=0
for sub in "${subcommands[@]}"; do
  text="$(section "$sub")"
  if [[ -z "$text" ]]; then
    fail "the page has no section for the subcommand '$sub'"
    continue
  fi
  while read -r option values; do
    [[ "$option" == -h || "$option" == --help ]] && continue
    checked=$((checked + 1))
    has "$text" "$option" || fail "'tarnxml $sub --help' shows $option, which the page's '$sub' section does not document"
    for value in $values; do
      has "$text" "$value" || fail "the page's '$sub' section does not name the value '$value' of $option"
    done
  done < <(help_options "$program" "$sub")
done
whole="$(cat "$work/wide.txt")"
while read -r option _; do
  checked=$((checked + 1))
  has "$whole" "$option" || fail "'tarnxml --help' shows $option, which the page does not document"
done < <(help_options "$program")

if [[ $failures -ne 0 ]]; then
  echo "$failures problem(s) with $page"
  exit 1
fi
echo "ok: $page renders without warnings and documents ${#subcommands[@]} subcommands and $checked options"
