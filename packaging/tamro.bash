# bash completion for tamro and its companions           -*- shell-script -*-
#
# For tamro: the option words, the one-letter options and letter groups such
# as -vtw, and file names after the options that take a file. For its
# companions: their options, and file names where a file is expected.

_tamro() {
  local cur=${COMP_WORDS[COMP_CWORD]}

  # Find out whether cur is the value of an option word: walk the words
  # before it, stepping over each option's value as tamro does.
  local i=1 value_of=
  while ((i < COMP_CWORD)); do
    case ${COMP_WORDS[i]} in
      -fi | -s | -str | -itxm | -itxpc | -itxweb)
        if ((i + 1 == COMP_CWORD)); then
          value_of=${COMP_WORDS[i]}
        fi
        ((i += 2))
        ;;
      *) ((i += 1)) ;;
    esac
  done

  COMPREPLY=()
  case $value_of in
    -fi | -itxm | -itxpc | -itxweb)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    -s | -str) return ;;  # a reference or a search text: nothing to offer
  esac

  [[ -z $cur || $cur == -* ]] || return
  local words="-init -fi -s -str -itxm -itxpc -itxweb -d -n -r -v -t -w -h"
  # A group of letters grows by the sections it lacks, and by a mode while
  # it has none.
  if [[ $cur =~ ^-[dnrvtw]+$ ]]; then
    local letter
    for letter in v t w; do
      [[ $cur == *$letter* ]] || words+=" $cur$letter"
    done
    if [[ $cur != *[dnr]* ]]; then
      for letter in d n r; do words+=" $cur$letter"; done
    fi
    ((${#cur} > 2)) && words+=" $cur"
  fi
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -F _tamro tamro

# Offers file names for cur.
_tamro_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

# Whether a word before cur is "--", after which every word is a file.
_tamro_after_dashes() {
  local i
  for ((i = 1; i < COMP_CWORD; ++i)); do
    [[ ${COMP_WORDS[i]} == -- ]] && return 0
  done
  return 1
}

# tamro-check [-q] SETTINGS_FILE...: options anywhere before "--", settings
# files everywhere else.
_tamro_check() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $cur == -* ]] && ! _tamro_after_dashes; then
    mapfile -t COMPREPLY < <(compgen -W "-q -h --help --version --" -- "$cur")
    return
  fi
  _tamro_files "$cur"
}

complete -F _tamro_check tamro-check

# tamro-render [--html | --json] [--partial] [--script NAME] [-o OUT]
# MARKUP_FILE:
# the two scripts after --script, a file after -o, and the markup file ("-"
# for standard input) where no option is started.
_tamro_render() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ $prev == -o ]] && ! _tamro_after_dashes; then
    _tamro_files "$cur"
    return
  fi
  if [[ $prev == --script ]] && ! _tamro_after_dashes; then
    mapfile -t COMPREPLY < <(compgen -W "devanagari iast" -- "$cur")
    return
  fi
  if [[ $cur == -* ]] && ! _tamro_after_dashes; then
    mapfile -t COMPREPLY < <(compgen -W \
      "--html --json --partial --script -o -h --help --version --" -- "$cur")
    return
  fi
  _tamro_files "$cur"
}

complete -F _tamro_render tamro-render

# tamro-import: its options, the formats and scripts after --from, the
# scripts after --script, folders
# after -o,
# files after the options that take one and for the verse text.
_tamro_import() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    --from)
      mapfile -t COMPREPLY < <(compgen -W \
        "plain gretil html tei itx devanagari iast itrans" -- "$cur")
      return
      ;;
    --script)
      mapfile -t COMPREPLY < <(compgen -W "devanagari iast itrans" -- "$cur")
      return
      ;;
    --chapter | --width) return ;;  # a number: nothing to offer
    -o)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    local words="--from --script --chapter --translations --words --width"
    words+=" --keep-going --pronunciation --force"
    words+=" -o -h --help --version"
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _tamro_import tamro-import
