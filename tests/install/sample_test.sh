#!/usr/bin/env bash
# The sample collection agrees with itself: TOTAL is the number of records
# of each file, record N of every file has the same reference, the
# references run in order, and no record begins with a blank line.
set -euo pipefail
tamro=$1 sample=$2
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
cp "${sample}"/* "${work}/"
cd "${work}"
fail() { echo "$*"; exit 1; }

total=$(sed -n 's/^TOTAL=//p' tamro.ini)
[ "${total}" -gt 0 ] || fail "TOTAL is not a positive number: ${total}"
grep -qx 'REC=0' tamro.ini || fail "the sample should start at REC=0"

previous=
for ((n = 1; n <= total + 1; ++n)); do
  "${tamro}" -fi tamro.ini -n -vtw </dev/null >out 2>err ||
    fail "run ${n} failed: $(cat err)"
  [ "$(cat err)" = "$(printf '\ntamro ver : 1.00')" ] ||
    fail "run ${n} wrote messages: $(cat err)"
  refs=$(grep -o '([0-9]*\.[0-9]*)||' out | sort -u)
  [ "$(grep -c '||$' out)" = 3 ] && [ "$(wc -l <<<"${refs}")" = 1 ] ||
    fail "record ${n} has not one reference in its three sections: ${refs}"
  # The line after each underline is the record's first line.
  if grep -E -A1 -x -- '-+' out | grep -qx ''; then
    fail "a section of record ${n} begins with a blank line"
  fi
  if ((n == 1)); then first=${refs}; fi
  if ((n <= total)); then
    [[ ${refs} > ${previous} ]] || fail "record ${n} (${refs}) is out of order"
    previous=${refs}
  else
    [ "${refs}" = "${first}" ] || fail "after the last record came ${refs}"
  fi
done

# One record past TOTAL does not exist in any file.
sed -i -e "s/^TOTAL=.*/TOTAL=$((total + 1))/" -e "s/^REC=.*/REC=${total}/" \
  tamro.ini
for section in -v -t -w; do
  if "${tamro}" -fi tamro.ini -n "${section}" </dev/null >out 2>err; then
    fail "a file of ${section} holds more than TOTAL records"
  fi
  grep -q "Immature EOF at record : $((total + 1))" err ||
    fail "${section}: $(cat err)"
  sed -i "s/^REC=.*/REC=${total}/" tamro.ini
done
