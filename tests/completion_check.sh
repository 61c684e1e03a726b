#!/usr/bin/env bash
# The bash completion, loaded the way bash-completion loads it ("framework")
# or sourced on its own ("bare"): it is registered for tarnxml; it offers
# exactly the subcommands and, for each, exactly the options that the
# program's --help shows, and the value names of the mode options; it offers
# folders to build, files to links and tree, and nothing after "sha256 --".
#   completion_check.sh PROGRAM COMPLETION_FILE framework|bare
set -uo pipefail
program="$1"
completion="$2"
mode="$3"
source "$(dirname "${BASH_SOURCE[0]}")/help_options.sh"

if [[ "$mode" == framework ]]; then
  framework=/usr/share/bash-completion/bash_completion
  if [[ ! -r "$framework" ]]; then
    echo "SKIP: bash-completion is not installed ($framework)"
    exit 77
  fi
  source "$framework"
fi
source "$completion"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

registered="$(complete -p tarnxml 2>&1)"
[[ "$registered" == *"-F _tarnxml"*" tarnxml" ]] || fail "complete -p tarnxml: $registered"

# offered LINE: what the completion offers at the end of the command line
# LINE, sorted, one a line. The words are split as bash splits them, where
# "=" is a word of its own.
offered() {
  local line="$1" word
  COMP_WORDS=()
  for word in $1; do
    if [[ "$word" == --*=* ]]; then
      COMP_WORDS+=("${word%%=*}" "=")
      [[ -n "${word#*=}" ]] && COMP_WORDS+=("${word#*=}")
    else
      COMP_WORDS+=("$word")
    fi
  done
  [[ "$line" == *" " || "$line" == *"=" ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$line"
  COMP_POINT=${#line}
  COMP_TYPE=9
  COMP_KEY=9
  COMPREPLY=()
  _tarnxml tarnxml "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}
sorted() { printf '%s\n' "$@" | sed '/^$/d' | sort; }
# expect LINE WORD...: the completion of LINE is exactly the WORDs.
expect() {
  local line="$1" got want
  shift
  got="$(offered "$line")"
  want="$(sorted "$@")"
  [[ "$got" == "$want" ]] || fail "'$line' offers [$(echo $got)], expected [$(echo $want)]"
}

mapfile -t subcommands < <(help_subcommands "$program")
[[ ${#subcommands[@]} -gt 0 ]] || fail "'$program --help' lists no subcommands"
expect "tarnxml " "${subcommands[@]}"
mapfile -t top < <(help_options "$program" | cut -d' ' -f1)
expect "tarnxml -" "${top[@]}"
for sub in "${subcommands[@]}"; do
  mapfile -t options < <(help_options "$program" "$sub" | cut -d' ' -f1)
  expect "tarnxml $sub -" "${options[@]}"
  while read -r option values; do
    [[ -n "$values" ]] || continue
    # shellcheck disable=SC2086
    expect "tarnxml $sub $option " $values
    # shellcheck disable=SC2086
    expect "tarnxml $sub --quiet $option=" $values
  done < <(help_options "$program" "$sub")
done
expect "tarnxml build --update-object-mode=update" update-reference
expect "tarnxml sha256 -- -"

# Folders and files, in a scratch folder: build takes folders, links and
# tree take files too.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/job" "$scratch/jobs"
touch "$scratch/job.xml" "$scratch/jobnotes.txt"
cd "$scratch" || exit 1
expect "tarnxml build --structure jo" job jobs
expect "tarnxml tree jo" job jobs job.xml jobnotes.txt
expect "tarnxml links job.xml jo" job jobs job.xml jobnotes.txt
expect "tarnxml --version build jo" job jobs

if [[ $failures -ne 0 ]]; then
  echo "$failures problem(s) with $completion ($mode)"
  exit 1
fi
echo "ok: $completion ($mode) offers every subcommand, option and mode name of --help, and folders and files"
