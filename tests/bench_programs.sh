#!/usr/bin/env bash
# The benchmark script builds every program it runs: each "$bin/NAME" it
# calls is in its list of programs to build, and each of those is a program
# of bench/CMakeLists.txt. (A tree built earlier would hide a missing one.)
set -euo pipefail
root="$1"
script="$root/scripts/bench"
list="$(sed -n 's/^programs=(\(.*\))$/\1/p' "$script")"
if [[ -z "$list" ]]; then
  echo "no programs=(...) list in $script" >&2
  exit 1
fi
called="$(grep -o '\$bin/[A-Za-z0-9_]*' "$script" | sed 's|\$bin/||' | sort -u)"
if [[ -z "$called" ]]; then
  echo "no \$bin/... call found in $script" >&2
  exit 1
fi
status=0
for program in $called; do
  if [[ " $list " != *" $program "* ]]; then
    echo "scripts/bench runs $program but does not build it" >&2
    status=1
  fi
done
for program in $list; do
  if ! grep -q -E "^tarnxml_add_bench_program\($program " "$root/bench/CMakeLists.txt"; then
    echo "scripts/bench builds $program, which bench/CMakeLists.txt does not define" >&2
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "scripts/bench builds all of: $(echo $called)"
exit $status
