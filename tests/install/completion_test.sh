#!/usr/bin/env bash
# The bash completion offers tamro's option words, letters and letter groups,
# and file names after the options that take a file; for tamro-check and
# tamro-render their options, and file names where a file is expected.
set -uo pipefail
source "$1"
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
cd "${work}"
touch tamro.ini today.itx 'my notes.txt'

status=0
# complete WORDS...: what the completion of the program WORDS[0] offers for
# the last word, sorted, one line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "$1" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  [ -n "${function}" ] || { echo "no completion for $1"; return; }
  "${function}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|'
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "${got}" != "${want}" ]; then
    echo "[$*]: want '${want}', got '${got}'"
    status=1
  fi
}

all='-d|-fi|-h|-init|-itxm|-itxpc|-itxweb|-n|-r|-s|-str|-t|-v|-w'
expect "${all}" tamro ''
expect "${all}" tamro -
expect '-init|-itxm|-itxpc|-itxweb' tamro -i
expect '-itxweb' tamro -s 1.01 -itxw
expect '-s|-str' tamro -s
expect '-v|-vd|-vn|-vr|-vt|-vw' tamro -v
expect '-dv|-dvt|-dvw' tamro -dv
expect '-vtw|-vtwd|-vtwn|-vtwr' tamro -vtw
expect '' tamro -x
expect '' tamro tamro.ini
expect 'tamro.ini|today.itx' tamro -fi t
expect 'my notes.txt' tamro -itxpc my
expect 'today.itx' tamro -fi tamro.ini -itxm to
expect 'today.itx' tamro -itxweb to
expect '' tamro -s ''
expect '' tamro -str t
# -fi takes "-s" as its value, so the word after it is an option again.
expect "${all}" tamro -fi -s ''

# tamro-check: its options, and settings files anywhere else.
expect '--|--help|--version|-h|-q' tamro-check -
expect '--|--help|--version' tamro-check --
expect 'tamro.ini|today.itx' tamro-check t
expect 'tamro.ini' tamro-check -q tamro.ini tam
expect 'my notes.txt' tamro-check my
# After "--" every word is a settings file.
expect '' tamro-check -- -
expect 'tamro.ini|today.itx' tamro-check -- t

# tamro-render: its options, a file after -o, and the markup file.
expect '--|--help|--html|--json|--partial|--script|--version|-h|-o' tamro-render -
expect 'devanagari|iast' tamro-render --script ''
expect 'iast' tamro-render --html --script i
expect 'today.itx' tamro-render --script iast to
expect '--help|--html' tamro-render --h
expect 'today.itx' tamro-render to
expect 'today.itx' tamro-render --html -o page.html to
expect '--json' tamro-render --j
expect 'my notes.txt' tamro-render -o my
expect 'tamro.ini|today.itx' tamro-render --partial -o t
expect '' tamro-render -- -

# tamro-import: options, formats and scripts, folders after -o, files
# elsewhere.
mkdir isha
expect '--force|--from' tamro-import --f
expect '--chapter|--force|--from|--help|--keep-going|--pronunciation|--script|--translations|--version|--width|--words|-h|-o' \
  tamro-import isha.txt -
expect 'devanagari|iast|itrans' tamro-import --script ''
expect 'iast' tamro-import --from devanagari --script ia
expect 'devanagari|gretil|html|iast|itrans|itx|plain|tei' tamro-import --from ''
expect 'iast|itrans|itx' tamro-import --from i
expect 'isha' tamro-import -o i
expect 'tamro.ini|today.itx' tamro-import -o isha --words t
expect '' tamro-import --chapter ''
expect '' tamro-import --width ''
expect '--width|--words' tamro-import --w
exit "${status}"
