# bash completion for tarnxml                              -*- shell-script -*-
# Subcommands, their options, the mode names of the mode options, folders
# for build, check, init and stamp, files for links, documents and folders for tree, bom,
# diff, where-used and report (and for their file options), command names for
# help. Works with the
# bash-completion framework (installed in its completions folder) and without
# it (sourced from ~/.bashrc).

_tarnxml_relation_modes="remove ignore"
_tarnxml_object_modes="add-update add-reference reference update-reference"

# _tarnxml_options SUBCOMMAND: the options the subcommand takes.
_tarnxml_options() {
  case "$1" in
    build | check)
      echo "--structure --no-structure --time-modified --no-time-modified --suffix-ids --no-suffix-ids" \
        "--update-child-mode --update-parameter-relation-mode --update-document-relation-mode" \
        "--update-object-mode --strict --all-warnings -j --json --quiet --trace --exclude --no-config --help -h"
      [[ "$1" == check ]] && echo "--verbose"
      ;;
    links) echo "--json --quiet --trace --help -h" ;;
    sha256) echo "--help -h" ;;
    tree) echo "--ascii --json --dot --help -h" ;;
    bom) echo "--flat --csv --json --xlsx --help -h" ;;
    diff) echo "--times --bom --flat --json --csv --xlsx --help -h" ;;
    where-used) echo "--json --help -h" ;;
    report) echo "--against -o --no-config --help -h" ;;
    init) echo "--help -h" ;;
    stamp) echo "--dry-run --json --exclude --no-config --help -h" ;;
    help) echo "--help -h" ;;
  esac
}

# _tarnxml_paths dirs|files WORD: folder or file names that start with WORD.
_tarnxml_paths() {
  if declare -F _filedir >/dev/null; then
    if [[ "$1" == dirs ]]; then _filedir -d; else _filedir; fi
    return
  fi
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  if [[ "$1" == dirs ]]; then
    COMPREPLY=($(compgen -d -- "$2"))
  else
    COMPREPLY=($(compgen -f -- "$2"))
  fi
}

_tarnxml() {
  local cur prev words cword split=false
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    # Without the framework: the words as bash split them, where "=" stands
    # on its own between an option and its value.
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur="${words[cword]}"
    prev="${words[cword - 1]:-}"
    if [[ "$cur" == "=" ]]; then
      cur=""
      split=true
    elif [[ "$prev" == "=" && $cword -ge 2 ]]; then
      prev="${words[cword - 2]}"
      split=true
    fi
  fi
  COMPREPLY=()

  # The subcommand is the first word that is not an option.
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      -*) ;;
      *)
        command="${words[i]}"
        break
        ;;
    esac
  done

  case "$prev" in
    --update-child-mode | --update-parameter-relation-mode | --update-document-relation-mode)
      COMPREPLY=($(compgen -W "$_tarnxml_relation_modes" -- "$cur"))
      return
      ;;
    --update-object-mode)
      COMPREPLY=($(compgen -W "$_tarnxml_object_modes" -- "$cur"))
      return
      ;;
    -j | --exclude)
      # A number of folders at once, a glob of file names: nothing to offer.
      return
      ;;
    --xlsx | --against | -o)
      _tarnxml_paths files "$cur"
      return
      ;;
  esac
  [[ "$split" == true ]] && return

  if [[ -z "$command" ]]; then
    if [[ "$cur" == -* ]]; then
      COMPREPLY=($(compgen -W "--help -h --version" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "build check links sha256 tree bom diff where-used report init stamp help" -- "$cur"))
    fi
    return
  fi

  # After "--" every word is an operand (sha256 -- -x).
  local dashes=false
  for ((i = i + 1; i < cword; i++)); do
    [[ "${words[i]}" == -- ]] && dashes=true
  done
  if [[ "$cur" == -* && "$dashes" == false ]]; then
    COMPREPLY=($(compgen -W "$(_tarnxml_options "$command")" -- "$cur"))
    return
  fi

  case "$command" in
    build | check | init | stamp) _tarnxml_paths dirs "$cur" ;;
    links | tree | bom | diff | where-used | report) _tarnxml_paths files "$cur" ;;
    help) COMPREPLY=($(compgen -W "build check links sha256 tree bom diff where-used report init stamp help" -- "$cur")) ;;
  esac
} &&
  complete -F _tarnxml tarnxml

# ex: filetype=sh
