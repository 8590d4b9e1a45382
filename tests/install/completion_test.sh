#!/usr/bin/env bash
# The bash completion offers option words, letters and letter groups, and
# file names after the options that take a file.
set -uo pipefail
source "$1"
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
cd "${work}"
touch tamro.ini today.itx 'my notes.txt'

status=0
# complete WORDS...: what _tamro offers for the last word, sorted, one line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _tamro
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

# tamro-import: options, scripts, folders after -o, files elsewhere.
expect_import() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _tamro_import
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|')
  if [ "${got}" != "${want}" ]; then
    echo "[$*]: want '${want}', got '${got}'"
    status=1
  fi
}
mkdir isha
expect_import '--force|--from' tamro-import --f
expect_import '--chapter|--force|--from|--help|--translations|--version|--words|-h|-o' \
  tamro-import isha.txt -
expect_import 'devanagari|iast|itrans' tamro-import --from ''
expect_import 'iast|itrans' tamro-import --from i
expect_import 'isha' tamro-import -o i
expect_import 'tamro.ini|today.itx' tamro-import -o isha --words t
expect_import '' tamro-import --chapter ''
exit "${status}"
