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
    share/tamro/sample/tamro.ini; do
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
