#!/usr/bin/env bash
# The Debian package: build it from the release preset, install it, run the
# installed tamro on a copy of the installed sample, check the sample with
# tamro-check, find the manual pages and load the bash completion, then
# remove it again.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq dpkg-dev file mandoc man-db >/dev/null
fi
for tool in dpkg-shlibdeps file mandoc; do
  if ! command -v "${tool}" >/dev/null; then
    echo "Skipped: ${tool} is missing (packages dpkg-dev, file, mandoc)."
    exit 0
  fi
done

cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr
cmake --build --preset release
mandoc -T lint -W warning build/release/doc/tamro.1
(cd build/release && rm -f tamro_*.deb && cpack -G DEB)
deb=$(echo build/release/tamro_1.00_*.deb)
dpkg-deb --info "${deb}"
dpkg-deb --contents "${deb}"

if [ "$(id -u)" != 0 ]; then
  echo "Not root: the package was built but is not installed and tried."
  exit 0
fi
if dpkg-query -W -f='${Status}' tamro 2>/dev/null | grep -q 'ok installed'; then
  echo "tamro is installed already; this step will not replace it." >&2
  exit 1
fi

work=$(mktemp -d)
cleanup() {
  apt-get remove -y -qq tamro >/dev/null || true
  rm -rf "${work}"
}
trap cleanup EXIT
apt-get install -y -qq "./${deb}" >/dev/null

# The installed program on a copy of the installed sample settings file,
# run from another folder: the record-file names must be absolute.
cp /usr/share/tamro/sample/tamro.ini "${work}/tamro.ini"
(cd / && tamro -fi "${work}/tamro.ini" -n -vtw </dev/null >"${work}/out")
for section in Sloka: Translation: 'Word Meaning:'; do
  grep -qx "${section}" "${work}/out"
done
test "$(grep -c '(1\.01)||$' "${work}/out")" = 3
grep -qx 'REC=1' "${work}/tamro.ini"

man -w tamro
# The checker came along, with its manual page, and finds the installed
# sample clean.
(cd / && tamro-check /usr/share/tamro/sample/tamro.ini)
man -w tamro-check
for program in tamro tamro-check tamro-render; do
  bash -c "source /usr/share/bash-completion/completions/${program} &&
    complete -p ${program}"
done

apt-get remove -y -qq tamro >/dev/null
trap 'rm -rf "${work}"' EXIT
if command -v tamro >/dev/null; then
  echo "tamro is still installed after apt-get remove" >&2
  exit 1
fi
echo "The package installed, ran on its sample and removed cleanly."
