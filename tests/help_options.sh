# Reads the subcommands and options that the program's own --help shows, so
# that the man page and completion checks follow the program as it is.
# Sourced by those checks; PROGRAM is the tarnxml program.

# help_subcommands PROGRAM: the subcommands of 'PROGRAM --help', one a line.
help_subcommands() {
  "$1" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [^ ]/ { print $1 }'
}

# help_options PROGRAM [SUBCOMMAND]: the options of the (sub)command's --help,
# one a line as "NAME VALUES": NAME is each spelling (-h and --help are two
# lines), VALUES the value names of an option that lists them ("remove ignore"
# for "--mode remove|ignore"), empty otherwise.
help_options() {
  local program="$1"
  shift
  local line names values name
  while IFS= read -r line; do
    # "  -h,--help   Text" or "  --mode remove|ignore   Text"; the type name
    # is one space after the names, the description two or more.
    [[ "$line" =~ ^\ \ (-[^ ]+)(\ ([^ ]+))?(\ \ |$) ]] || continue
    names="${BASH_REMATCH[1]}"
    values=""
    [[ "${BASH_REMATCH[3]}" == *"|"* ]] && values="${BASH_REMATCH[3]//|/ }"
    IFS=',' read -r -a spellings <<<"$names"
    for name in "${spellings[@]}"; do
      printf '%s %s\n' "$name" "$values"
    done
  done < <("$program" "$@" --help | awk '/^Options:/ { on = 1; next } on && /^$/ { exit } on')
}
