#!/usr/bin/env bash
# `cmake --install BUILD --prefix DIR` fills the installed sample settings
# file, the manual page and the guide with DIR, chosen at install time: the
# installed tamro then runs on the installed sample as it is, from any
# folder. tamro reads the first 99 characters of a settings line, so the
# longest prefix whose sample lines fit installs and runs, and one character
# more stops the install with a message before anything is installed.
set -euo pipefail
cmake=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
fail() { echo "$*"; exit 1; }

# The longest sample line is TRANS_FILE=DIR/share/tamro/sample/translations.txt.
key=TRANS_FILE= suffix=/share/tamro/sample/translations.txt
longest=$((99 - ${#key} - ${#suffix}))
# A prefix of exactly LENGTH characters under the scratch folder.
prefix_of() {
  local base=${work}/p
  local pad=$(($1 - ${#base}))
  printf '%s%*s' "${base}" "${pad}" '' | tr ' ' x
}

# The longest prefix that fits: installs, and its sample runs as installed.
prefix=$(prefix_of "${longest}")
"${cmake}" --install "${build}" --prefix "${prefix}" >"${work}/log" 2>&1 ||
  fail "install into ${prefix} failed: $(cat "${work}/log")"
settings=${prefix}/share/tamro/sample/tamro.ini
line=$(grep '^TRANS_FILE=' "${settings}")
[ "${#line}" = 99 ] || fail "expected a line of 99 characters: ${line}"
for key in VERSE_FILE TRANS_FILE WORD_FILE; do
  grep -qx "${key}=${prefix}/share/tamro/sample/[a-z]*\.txt" "${settings}" ||
    fail "${key} does not name a file under ${prefix}: $(cat "${settings}")"
done
cp "${settings}" "${work}/tamro.ini"
out=$(cd / && "${prefix}/bin/tamro" -fi "${work}/tamro.ini" -n -vtw </dev/null 2>&1) ||
  fail "the installed tamro failed on its sample: ${out}"
[ "$(grep -c '(1\.01)||$' <<<"${out}")" = 3 ] ||
  fail "expected record 1.01 in three sections: ${out}"
(cd / && "${prefix}/bin/tamro-check" -q "${settings}") ||
  fail "tamro-check finds problems in the installed sample"
# The manual page and the guide name the installed sample too.
zcat "${prefix}/share/man/man1/tamro.1.gz" | grep -q "^\.It Pa ${prefix}/share/tamro/sample/tamro.ini\$" ||
  fail "tamro(1) does not name the installed sample"
grep -q "^    cp ${prefix}/share/tamro/sample/tamro.ini" "${prefix}/share/doc/tamro/readme.txt" ||
  fail "the guide does not name the installed sample"

# One character more: the install stops, says why, and installs nothing.
prefix=$(prefix_of $((longest + 1)))
if "${cmake}" --install "${build}" --prefix "${prefix}" >"${work}/log" 2>&1; then
  fail "install into a prefix one character too long succeeded"
fi
grep -q 'is 1 characters too long' <<<"$(tr '\n' ' ' <"${work}/log" | tr -s ' ')" ||
  fail "no message about the prefix: $(cat "${work}/log")"
[ ! -e "${prefix}" ] || fail "the failed install left files: $(find "${prefix}")"
