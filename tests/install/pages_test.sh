#!/usr/bin/env bash
# The manual pages hold together: the same footer (the date, and tamro
# with its version), a SEE ALSO that names each of the others, and no
# reference to a README that is not installed.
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
done
