#!/usr/bin/env bash
# Progress of `tarnxml build` on a large generated folder (one product that
# places PARTS (40,000 unless told) part documents, built in structure mode).
#
#   progress_terminal.sh PROGRAM terminal [PARTS]
#       Runs the build in a real terminal (a detached tmux session), watches
#       the screen while it runs and expects the progress line to appear, then
#       expects it gone and only the written path and the summary left.
#       In the same terminal, `tarnxml tree` of a small build must draw with
#       box-drawing glyphs under a UTF-8 locale and with ASCII under --ascii or
#       another locale. Skips (exit 77) when tmux is not installed.
#   progress_terminal.sh PROGRAM pipe [PARTS]
#       Runs the same build with standard error into a pipe and expects the
#       summary line alone: no progress, no carriage return, no escape.
set -u

program=$1
mode=$2
parts=${3:-40000}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnxml-progress.XXXXXX") || fail "cannot make a temporary folder"
socket="tarnxml-progress-$$"
cleanup() {
  if [ "$mode" = terminal ]; then tmux -L "$socket" kill-server >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$mode" = terminal ] && ! command -v tmux >/dev/null 2>&1; then
  echo "skipped: tmux is not installed, so there is no terminal to watch the progress line in"
  exit 77
fi

# The folder: big/Plant.MORProduct places Part00001.MORPart ... and each part
# is a design document of its own.
folder="$work/big"
mkdir "$folder" || fail "cannot make $folder"
{
  echo '<DesignDocument name="Plant">'
  for ((i = 1; i <= parts; i++)); do
    printf -v name 'Part%05d' "$i"
    echo "  <Instance name=\"$name.1\" reference=\"$name.MORPart\"/>"
  done
  echo '</DesignDocument>'
} >"$folder/Plant.MORProduct"
for ((i = 1; i <= parts; i++)); do
  printf -v name 'Part%05d' "$i"
  echo "<DesignDocument name=\"$name\"/>" >"$folder/$name.MORPart"
done

summary="tarnxml: wrote big/TARNXML.xml: 1 product, $parts parts, $parts instances, 0 drawings, 0 processes, 0 documents, $((parts + 1)) files, 0 warnings"
progress_pattern='tarnxml: (listing|reading design documents|building nodes|writing)'

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

if [ "$mode" = pipe ]; then
  cd "$work" || fail "cannot enter $work"
  start=$(now)
  # No delay: a terminal would get the progress line at the first step, so
  # the check holds however short the build is.
  env -u CI TARNXML_PROGRESS_DELAY=0 "$program" build big --structure 2>&1 >"$work/stdout" | cat >"$work/stderr"
  status=${PIPESTATUS[0]}
  elapsed=$(since "$start")
  [ "$status" -eq 0 ] || fail "build exited with $status: $(cat "$work/stderr")"
  echo "build of $parts parts took ${elapsed}s with standard error in a pipe"
  if LC_ALL=C grep -q $'[\r\033]' "$work/stderr"; then
    fail "standard error holds a carriage return or an escape: $(od -c "$work/stderr" | head -5)"
  fi
  [ "$(cat "$work/stderr")" = "$summary" ] || fail "standard error is not the summary alone:
$(cat "$work/stderr")
expected:
$summary"
  [ "$(cat "$work/stdout")" = "big/TARNXML.xml" ] || fail "standard output: $(cat "$work/stdout")"
  echo "ok: standard error got the summary line alone"
  exit 0
fi

[ "$mode" = terminal ] || fail "unknown mode $mode"

# A small folder for the tree: P places the parts A and B.
small="$work/small"
mkdir "$small" || fail "cannot make $small"
printf '<DesignDocument name="P">\n  <Instance name="A.1" reference="A.MORPart"/>\n  <Instance name="B.1" reference="B.MORPart"/>\n</DesignDocument>\n' >"$small/P.MORProduct"
echo '<DesignDocument name="A"/>' >"$small/A.MORPart"
echo '<DesignDocument name="B"/>' >"$small/B.MORPart"
"$program" build "$small" --structure --quiet >/dev/null || fail "cannot build $small"

# A terminal as a user has one, without the CI marker the test runner may set;
# tmux itself is told that the terminal takes UTF-8.
tmux() { command tmux -u "$@"; }
tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 50 -c "$work" \
  "env -u CI PS1='$ ' TERM=xterm bash --norc --noprofile" || fail "cannot start tmux"
sleep 0.3
# A short folder name: the written path is shorter than the progress line, so
# a line that was not erased would show through behind it.
# The line shows from the first step (no delay), so that a quick build is
# watched as well as a slow one.
tmux -L "$socket" send-keys "TARNXML_PROGRESS_DELAY=0 '$program' build big --structure; echo \"exit=\$?\"" Enter

seen=""
phases=""
start=$(now)
deadline=$(( $(date +%s) + 300 ))
while :; do
  screen=$(tmux -L "$socket" capture-pane -p) || fail "cannot read the terminal"
  if line=$(grep -E -m1 -o "$progress_pattern.*" <<<"$screen"); then
    seen=$line
    phase=$(grep -E -o "$progress_pattern" <<<"$line")
    case "$phases" in
      *"[$phase]"*) ;;
      *) phases="$phases[$phase]"; echo "progress while running: $line" ;;
    esac
  fi
  if grep -q '^exit=' <<<"$screen"; then break; fi
  [ "$(date +%s)" -lt "$deadline" ] || fail "the build did not end within 300s:
$screen"
  sleep 0.05
done
elapsed=$(since "$start")
echo "build of $parts parts took about ${elapsed}s in the terminal"

echo "--- terminal after the run ---"
sed -e '/^$/d' <<<"$screen"
echo "------------------------------"

[ -n "$seen" ] || fail "no progress line appeared while the build ran (${elapsed}s)"
grep -qx 'exit=0' <<<"$screen" || fail "the build failed"
if grep -E -q "$progress_pattern" <<<"$screen"; then
  fail "the progress line was left behind"
fi
grep -qxF "big/TARNXML.xml" <<<"$screen" || fail "the written path is not on a line of its own"
grep -qxF "$summary" <<<"$screen" || fail "the summary line is missing; expected: $summary"
echo "ok: the progress line showed while the build ran and only the path and the summary stayed"

# The tree in the same terminal, under three settings.
tmux -L "$socket" send-keys "clear; LC_ALL=C.UTF-8 '$program' tree small; LC_ALL=C.UTF-8 '$program' tree --ascii small; LC_ALL=C LANG=C '$program' tree small; echo tree-done" Enter
deadline=$(( $(date +%s) + 60 ))
until screen=$(tmux -L "$socket" capture-pane -p) && grep -qx 'tree-done' <<<"$screen"; do
  [ "$(date +%s)" -lt "$deadline" ] || fail "the trees were not drawn within 60s:
$screen"
  sleep 0.05
done
unicode='small/TARNXML.xml
└── P (product, P.MORProduct)
    ├── A.1 → A (part, A.MORPart)
    └── B.1 → B (part, B.MORPart)

1 product, 2 parts, 2 instances, 0 drawings, 0 processes, 0 documents, 3 files'
ascii='small/TARNXML.xml
`-- P (product, P.MORProduct)
    |-- A.1 -> A (part, A.MORPart)
    `-- B.1 -> B (part, B.MORPart)

1 product, 2 parts, 2 instances, 0 drawings, 0 processes, 0 documents, 3 files'
expected="$unicode
$ascii
$ascii
tree-done"
drawn=$(sed -n '1,/^tree-done$/p' <<<"$screen")
[ "$drawn" = "$expected" ] || fail "the trees in the terminal are not as expected:
$drawn
--- expected ---
$expected"
echo "ok: box-drawing glyphs under a UTF-8 locale, ASCII with --ascii and under another locale"
