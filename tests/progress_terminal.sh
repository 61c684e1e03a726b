#!/usr/bin/env bash
# Progress of `tarnxml build` on a generated folder (one product that places
# PARTS (2,000 unless told) part documents, built in structure mode), with the
# progress delay at 0 so that the line is due from the first report on,
# whatever the size of the build and the speed of the machine.
#
#   progress_terminal.sh PROGRAM terminal [PARTS]
#       Runs the build in a real terminal (a detached tmux session) and records
#       every byte the terminal gets (tmux pipe-pane): the progress line must be
#       among them, and the screen after the run must hold only the written
#       path and the summary, not the line. Reading the recorded stream instead
#       of watching the screen means no poll can miss a line that came and went.
#       In the same terminal, `tarnxml tree` of a small build must draw with
#       box-drawing glyphs under a UTF-8 locale and with ASCII under --ascii or
#       another locale. Ctrl-C while a build runs must erase the progress
#       line, leave one line saying what was written, end with status 130 and
#       leave no temporary file. Skips (exit 77) when tmux is not installed.
#   progress_terminal.sh PROGRAM pipe [PARTS]
#       Runs the same build with standard error into a pipe and expects the
#       summary line alone: no progress, no carriage return, no escape.
#
# The only bounds are waits for an event (the build's end, the trees drawn)
# long enough that only a hang reaches them.
set -u

program=$1
mode=$2
parts=${3:-2000}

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

export TARNXML_PROGRESS_DELAY=0

if [ "$mode" = pipe ]; then
  cd "$work" || fail "cannot enter $work"
  env -u CI "$program" build big --structure 2>&1 >"$work/stdout" | cat >"$work/stderr"
  status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || fail "build exited with $status: $(cat "$work/stderr")"
  if LC_ALL=C grep -q $'[\r\033]' "$work/stderr"; then
    fail "standard error holds a carriage return or an escape: $(od -c "$work/stderr" | head -5)"
  fi
  [ "$(cat "$work/stderr")" = "$summary" ] || fail "standard error is not the summary alone:
$(cat "$work/stderr")
expected:
$summary"
  [ "$(cat "$work/stdout")" = "big/TARNXML.xml" ] || fail "standard output: $(cat "$work/stdout")"
  echo "ok: standard error got the summary line alone, with the progress line due from the start"
  # A delay that is not a number is said once, and the build goes on.
  TARNXML_PROGRESS_DELAY=soon env -u CI "$program" build big --structure 2>&1 >/dev/null | cat >"$work/stderr"
  expected="tarnxml: warning: TARNXML_PROGRESS_DELAY='soon' is not a number of seconds from 0 to 86400; the progress line shows after 1 second
$summary"
  [ "$(cat "$work/stderr")" = "$expected" ] || fail "a bad delay: standard error is not one warning and the summary:
$(cat "$work/stderr")"
  echo "ok: a bad delay gets one warning"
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
  "env -u CI PS1='$ ' TERM=xterm TARNXML_PROGRESS_DELAY=0 bash --norc --noprofile" || fail "cannot start tmux"
# Every byte the terminal gets from here on goes to the record.
record="$work/terminal.record"
: >"$record"
tmux -L "$socket" pipe-pane -o "cat >>'$record'" || fail "cannot record the terminal"
# A short folder name: the written path is shorter than the progress line, so
# a line that was not erased would show through behind it.
tmux -L "$socket" send-keys "'$program' build big --structure; echo \"exit=\$?\"" Enter

# Waits for the shell to print the exit status, on the screen and in the
# record (which tmux writes a little after it draws).
deadline=$(( $(date +%s) + 600 ))
until screen=$(tmux -L "$socket" capture-pane -p) && grep -q '^exit=' <<<"$screen" &&
  grep -aq 'exit=[0-9]' "$record"; do
  [ "$(date +%s)" -lt "$deadline" ] || fail "the build did not end within 600s:
$screen"
  sleep 0.05
done

phases=$(LC_ALL=C grep -aEo "$progress_pattern" "$record" | sort -u | tr '\n' ' ')
echo "progress phases the terminal got: ${phases:-none}"
echo "--- terminal after the run ---"
sed -e '/^$/d' <<<"$screen"
echo "------------------------------"

[ -n "$phases" ] || fail "no progress line reached the terminal while the build ran"
LC_ALL=C grep -aq $'\r\033\\[K' "$record" || fail "the progress line was not drawn in place (no carriage return and clear)"
grep -qx 'exit=0' <<<"$screen" || fail "the build failed"
if grep -E -q "$progress_pattern" <<<"$screen"; then
  fail "the progress line was left behind"
fi
grep -qxF "big/TARNXML.xml" <<<"$screen" || fail "the written path is not on a line of its own"
grep -qxF "$summary" <<<"$screen" || fail "the summary line is missing; expected: $summary"
echo "ok: the progress line showed while the build ran and only the path and the summary stayed"

# Ctrl-C while the build runs: typed as soon as the progress line shows. A
# build that ended before the key reached it (exit=0) says nothing of the
# stop and is run again; the verdict is on a run that was stopped.
earlier='<earlier document="yes"/>'
stopped=""
for ((try = 1; try <= 10; try++)); do
  echo "$earlier" >"$folder/TARNXML.xml"
  tmux -L "$socket" send-keys "clear" Enter
  until [ -z "$(tmux -L "$socket" capture-pane -p | sed -e '/^\$ *$/d' -e '/^$/d')" ]; do sleep 0.05; done
  : >"$record"
  # The shell stops the command line at a command that Ctrl-C ended, as it
  # should: the status is asked for by a command line of its own, once the
  # prompt is back (keys typed ahead would be echoed over the line).
  tmux -L "$socket" send-keys "'$program' build big --structure" Enter
  deadline=$(( $(date +%s) + 600 ))
  until LC_ALL=C grep -aEq "$progress_pattern|exit=[0-9]" "$record"; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "the build showed no progress within 600s"
    sleep 0.001
  done
  tmux -L "$socket" send-keys C-c
  until screen=$(tmux -L "$socket" capture-pane -p) && [ "$(sed -e '/^$/d' <<<"$screen" | tail -n 1)" = '$' ]; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "the stopped build did not end within 600s:
$screen"
    sleep 0.05
  done
  tmux -L "$socket" send-keys "echo \"exit=\$?\"" Enter
  until screen=$(tmux -L "$socket" capture-pane -p) && grep -q '^exit=' <<<"$screen"; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "the stopped build did not end within 600s:
$screen"
    sleep 0.05
  done
  if grep -qx 'exit=130' <<<"$screen"; then
    stopped=yes
    break
  fi
  grep -qx 'exit=0' <<<"$screen" || fail "a build stopped by Ctrl-C ended otherwise:
$screen"
done
[ -n "$stopped" ] || fail "no Ctrl-C reached a running build in $try tries"
echo "--- terminal after Ctrl-C (try $try) ---"
sed -e '/^$/d' <<<"$screen"
echo "------------------------------"
if grep -E -q "$progress_pattern" <<<"$screen"; then
  fail "the progress line was left behind after Ctrl-C"
fi
grep -qxE "tarnxml: stopped; (nothing was written; the earlier big/TARNXML.xml is unchanged|big/TARNXML.xml was written before the stop)" <<<"$screen" ||
  fail "no line says what the stopped build wrote"
if grep -qx "tarnxml: stopped; nothing was written; the earlier big/TARNXML.xml is unchanged" <<<"$screen"; then
  [ "$(cat "$folder/TARNXML.xml")" = "$earlier" ] || fail "the earlier document changed"
fi
leftovers=$(find "$folder" -maxdepth 1 -name '.TARNXML.xml.tmp-*')
[ -z "$leftovers" ] || fail "temporary files were left: $leftovers"
echo "ok: Ctrl-C erased the progress line, said what was written, ended with 130 and left nothing"

# The tree in the same terminal, under three settings.
tmux -L "$socket" send-keys "clear; LC_ALL=C.UTF-8 '$program' tree small; LC_ALL=C.UTF-8 '$program' tree --ascii small; LC_ALL=C LANG=C '$program' tree small; echo tree-done" Enter
deadline=$(( $(date +%s) + 300 ))
until screen=$(tmux -L "$socket" capture-pane -p) && grep -qx 'tree-done' <<<"$screen"; do
  [ "$(date +%s)" -lt "$deadline" ] || fail "the trees were not drawn within 300s:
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
