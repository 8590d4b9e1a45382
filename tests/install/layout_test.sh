#!/usr/bin/env bash
# Installs into a scratch DESTDIR and checks that every file is in its
# place and that the installed sample settings file names the installed
# record files, by running the installed tamro on a copy of it.
set -euo pipefail
cmake=$1 build=$2 prefix=$3
dest=$(mktemp -d)
trap 'rm -rf "${dest}"' EXIT

DESTDIR=${dest} "${cmake}" --install "${build}" >/dev/null
root=${dest}${prefix}
for file in bin/tamro bin/tamro-check bin/tamro-render bin/tamro-import \
    share/man/man1/tamro.1.gz share/man/man1/tamro-check.1.gz \
    share/man/man1/tamro-render.1.gz share/man/man1/tamro-import.1.gz \
    share/doc/tamro/readme.txt share/doc/tamro/copyright \
    share/bash-completion/completions/tamro \
    share/bash-completion/completions/tamro-check \
    share/bash-completion/completions/tamro-render \
    share/bash-completion/completions/tamro-import \
    share/tamro/sample/tamro.ini share/doc/tamro/examples/tamro-verse.sh; do
  [ -f "${root}/${file}" ] || { echo "not installed: ${file}"; exit 1; }
done
programs="tamro tamro-check tamro-render tamro-import"
for program in ${programs}; do
  [ -x "${root}/bin/${program}" ] || { echo "bin/${program} is not executable"; exit 1; }
done
# A stripping install, as the package's, treats every program alike: no
# symbol table and no compilers' notes in .comment.
if command -v readelf >/dev/null; then
  DESTDIR=${dest}/stripped "${cmake}" --install "${build}" --strip >/dev/null
  for program in ${programs}; do
    sections=$(readelf -S --wide "${dest}/stripped${prefix}/bin/${program}")
    if grep -qE '[.](comment|symtab)( |$)' <<<"${sections}"; then
      echo "bin/${program} keeps .comment or .symtab after a stripping install"
      exit 1
    fi
  done
fi
# The package's own files stay out of a plain install, and so does
# GoogleTest when the tests build it from its sources.
for file in share/doc/tamro/changelog.Debian.gz share/lintian include lib; do
  [ ! -e "${root}/${file}" ] || { echo "installed, but only for the package: ${file}"; exit 1; }
done

# Each record-file name is absolute and, under DESTDIR, an installed file.
settings=${root}/share/tamro/sample/tamro.ini
for key in VERSE_FILE TRANS_FILE WORD_FILE; do
  name=$(sed -n "s/^${key}=//p" "${settings}")
  case ${name} in
    /*) ;;
    *) echo "${key} is not an absolute name: ${name}"; exit 1 ;;
  esac
  [ -f "${dest}${name}" ] || { echo "${key} names a missing file: ${name}"; exit 1; }
done

# The installed program on a copy whose names point into DESTDIR, run from
# another folder.
sed -E "s|^(VERSE_FILE\|TRANS_FILE\|WORD_FILE)=|&${dest}|" "${settings}" \
  >"${dest}/tamro.ini"
out=$(cd / && "${root}/bin/tamro" -fi "${dest}/tamro.ini" -n -vtw \
  </dev/null 2>/dev/null)
count=$(grep -c '(1\.01)||$' <<<"${out}" || true)
[ "${count}" = 3 ] || { echo "expected record 1.01 in three sections:"; echo "${out}"; exit 1; }
grep -qx 'REC=1' "${dest}/tamro.ini" || { echo "REC was not written back"; exit 1; }

# The login example for /etc/profile.d: not executable, as it is not
# active by itself; it names the installed tamro and the shared settings
# file. Pointed at a collection of one record with DAILY=calendar, it shows
# that record at a login on a terminal, writes nothing, and stays silent
# without a terminal.
example=${root}/share/doc/tamro/examples/tamro-verse.sh
[ ! -x "${example}" ] || { echo "the login example is executable"; exit 1; }
sh -n "${example}"
grep -q "^  ${prefix}/bin/tamro -fi /etc/tamro/gita.ini -d -vtw </dev/null 2>/dev/null\$" \
  "${example}" || { echo "the login example does not run ${prefix}/bin/tamro:"; cat "${example}"; exit 1; }
printf 'calendar verse (1.01)||\n' >"${dest}/verses.txt"
printf 'DAY=0\nTOTAL=1\nREC=0\nDAILY=calendar\nVERSE_FILE=%s\nTRANS_FILE=NOT_AVAILABLE\nWORD_FILE=NOT_AVAILABLE\n' \
  "${dest}/verses.txt" >"${dest}/gita.ini"
chmod 444 "${dest}/gita.ini"
before=$(stat -c '%i %Y %Z' "${dest}/gita.ini")
sed -e "s|/etc/tamro/gita.ini|${dest}/gita.ini|g" -e "s|${prefix}/bin/tamro|${root}/bin/tamro|g" \
  "${example}" >"${dest}/login.sh"
quiet=$(sh -c ". '${dest}/login.sh'" </dev/null 2>&1 | cat)
[ -z "${quiet}" ] || { echo "the login example wrote without a terminal: ${quiet}"; exit 1; }
if command -v script >/dev/null; then
  shown=$(script -qec "sh -c '. ${dest}/login.sh'" /dev/null </dev/null | tr -d '\r')
  grep -qx 'calendar verse (1.01)||' <<<"${shown}" ||
    { echo "the login example did not show the verse:"; echo "${shown}"; exit 1; }
fi
[ "$(stat -c '%i %Y %Z' "${dest}/gita.ini")" = "${before}" ] ||
  { echo "the login example's run changed the settings file"; exit 1; }
