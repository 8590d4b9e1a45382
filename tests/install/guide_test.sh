#!/usr/bin/env bash
# The user guide is one guide: one list of contents, each chapter heading
# once, and the list naming the chapters in the order in which they come.
set -euo pipefail
guide=$1
fail() { echo "$*"; exit 1; }

# A chapter heading is a numbered line underlined by as many dashes.
headings=$(awk '/^-+$/ && prev ~ /^[0-9]+\. / && length($0) == length(prev) {
  print prev } { prev = $0 }' "${guide}")
[ -n "${headings}" ] || fail "no chapter headings in ${guide}"
twice=$(sort <<<"${headings}" | uniq -d)
[ -z "${twice}" ] || fail "chapter headings that appear more than once: ${twice}"

[ "$(grep -cx 'Contents' "${guide}")" = 1 ] || fail "not one list of contents"
# The contents: the indented numbered lines after "Contents", up to the
# first blank line after them.
contents=$(awk '$0 == "Contents" { on = 1; next }
  on && /^ *[0-9]+\. / { sub(/^ +/, ""); print; seen = 1; next }
  on && seen { exit }' "${guide}")
[ "${contents}" = "${headings}" ] ||
  fail "the contents do not list the chapters in order:
$(diff <(echo "${contents}") <(echo "${headings}"))"
