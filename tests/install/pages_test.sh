#!/usr/bin/env bash
# The manual pages hold together: the same footer (the date, and tamro
# with its version), a SEE ALSO that names each of the others, and no
# reference to a README that is not installed. No combining mark is written
# as a character, which groff drops (it shows m for m̐); where groff is
# installed, the escape that stands for one reaches its UTF-8 output.
set -euo pipefail
version=$1
shift
fail() { echo "$*"; exit 1; }
names=()
for page in "$@"; do
  names+=("$(sed -n 's/^\.Nm \([a-z-]*\)$/\1/p' "${page}" | head -n 1)")
done

date=$(grep -m1 '^\.Dd ' "$1")
i=0
for page in "$@"; do
  name=${names[i]}
  i=$((i + 1))
  [ "$(grep -m1 '^\.Os' "${page}")" = ".Os tamro ${version}" ] ||
    fail "${name}: the footer is not \"tamro ${version}\": $(grep -m1 '^\.Os' "${page}")"
  [ "$(grep -m1 '^\.Dd ' "${page}")" = "${date}" ] ||
    fail "${name}: dated otherwise than $1 (${date})"
  see_also=$(sed -n '/^\.Sh SEE ALSO/,/^\.Sh /p' "${page}")
  for other in "${names[@]}"; do
    [ "${other}" = "${name}" ] && continue
    grep -q "^\.Xr ${other} 1" <<<"${see_also}" ||
      fail "${name}: SEE ALSO does not name ${other}(1)"
  done
  if grep -qi 'readme\.md' "${page}"; then
    fail "${name}: names README.md, which is not installed"
  fi
  # U+0300 to U+036F, the combining diacritical marks, as UTF-8.
  if LC_ALL=C grep -n $'\xcc[\x80-\xbf]\\|\xcd[\x80-\xaf]' "${page}"; then
    fail "${name}: a combining mark written as a character, which groff drops; write it as \\[uXXXX] after its letter"
  fi
  if command -v groff >/dev/null && grep -q '\\\[u03[0-6][0-9A-F]\]' "${page}"; then
    shown=$(groff -k -mandoc -Tutf8 "${page}" 2>/dev/null)
    LC_ALL=C grep -q $'\xcc[\x80-\xbf]\\|\xcd[\x80-\xaf]' <<<"${shown}" ||
      fail "${name}: groff drops the combining mark of its \\[uXXXX] escape"
  fi
done
