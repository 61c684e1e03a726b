#!/usr/bin/env bash
# Compares the public ABI of the built shared library with the baseline in
# the tree (abi/libtarnxml.abi) with abidiff, looking only at the types of
# the public headers. Fails on any change a program built against the
# baseline would notice (a call removed or changed, a public type changed in
# size or layout); a call added passes, with a note that the baseline does not
# record it yet (scripts/abi-baseline).
#
# With --self-test, it shows that the comparison fails where it must: against
# a copy of the baseline whose DocumentCounts lacks its last member (as if
# this build had added one to a public struct), the comparison must fail and
# name the struct.
#   abi_check.sh LIBRARY BASELINE PUBLIC_HEADERS_DIR [--self-test]
set -uo pipefail
library="$1"
baseline="$2"
headers="$3"
mode="${4:-}"

if ! command -v abidiff >/dev/null 2>&1; then
  echo "SKIP: abidiff is not installed (abigail-tools)"
  exit 77
fi
if ! readelf -S --wide "$library" | grep -q '\.debug_info'; then
  echo "SKIP: $library has no debug information to read its types from (a build without -g)"
  exit 77
fi
[[ -f "$baseline" ]] || {
  echo "FAIL: no baseline at $baseline (scripts/abi-baseline writes it)"
  exit 1
}

# compare BASELINE: 0 when nothing a program would notice changed.
compare() {
  abidiff --no-added-syms --headers-dir2 "$headers" "$1" "$library" >"$work/report.txt" 2>&1
  local status=$?
  cat "$work/report.txt"
  if ((status & 3)); then
    echo "FAIL: abidiff could not compare (status $status)"
    exit 1
  fi
  return "$status"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [[ "$mode" == --self-test ]]; then
  # Drop the data member "files" of DocumentCounts and shrink the struct by
  # its 64 bits.
  awk '
    /<class-decl name=.DocumentCounts. / { inside = 1; match($0, /size-in-bits=.[0-9]+./);
      size = substr($0, RSTART + 14, RLENGTH - 15) - 64;
      sub(/size-in-bits=.[0-9]+./, "size-in-bits='"'"'" size "'"'"'") }
    inside && /<data-member / { held = $0; next }
    held != "" { if ($0 ~ /var-decl name=.files./) { dropping = 1; held = ""; next }
                 print held; held = "" }
    dropping { dropping = 0; next }
    inside && /<\/class-decl>/ { inside = 0 }
    { print }
  ' "$baseline" >"$work/older.abi"
  if cmp -s "$baseline" "$work/older.abi" || ! grep -q "var-decl name='products'" "$work/older.abi"; then
    echo "FAIL: the baseline's DocumentCounts could not be shortened"
    exit 1
  fi
  if compare "$work/older.abi"; then
    echo "FAIL: a member added to a public struct went through"
    exit 1
  fi
  grep -q "DocumentCounts" "$work/report.txt" || {
    echo "FAIL: the report does not name the struct that changed"
    exit 1
  }
  echo "ok: a member added to DocumentCounts fails the comparison"
  exit 0
fi

if ! compare "$baseline"; then
  echo "FAIL: the public ABI differs from ${baseline} in a way a program built against it would notice."
  echo "If that is meant: raise TARNXML_SOVERSION in CMakeLists.txt, say what a host must rebuild for in"
  echo "CHANGELOG.md, and refresh the baseline with scripts/abi-baseline."
  exit 1
fi
abidiff --headers-dir2 "$headers" "$baseline" "$library" >"$work/added.txt" 2>&1
if (($? & 4)); then
  echo "note: calls added since the baseline (scripts/abi-baseline records them):"
  grep "\[A\]" "$work/added.txt"
fi
echo "ok: the public ABI keeps to $baseline"
