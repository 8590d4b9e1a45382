#!/usr/bin/env bash
# The manual page renders without a complaint from man or from mandoc's
# linter (where installed), and describes every option.
set -euo pipefail
page=$1
fail() { echo "$*"; exit 1; }

if command -v mandoc >/dev/null; then
  mandoc -T lint -W warning "${page}" || fail "mandoc -T lint found warnings"
else
  echo "mandoc is not installed: lint skipped"
fi
command -v man >/dev/null || { echo "man is not installed: skipped"; exit 0; }

text=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "${page}" 2>err)
[ ! -s err ] || fail "man -l: $(cat err)"
for option in -fi -d -n -r -s -str -init -v -t -w -itxm -itxpc -itxweb -h; do
  # An entry may name several options: "-itxpc file, -itxweb file".
  grep -Eq "^ +(-[a-z]+( [a-z.]+)?, )*${option}( |\$|,)" <<<"${text}" ||
    fail "no entry for ${option}"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES 'EXIT STATUS' \
    ENVIRONMENT EXAMPLES 'SEE ALSO'; do
  grep -qx "${section}" <<<"${text}" || fail "no section ${section}"
done
