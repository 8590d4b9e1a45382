#!/usr/bin/env bash
# The Debian package: build it from the release preset as the README says,
# check it with lintian (any tag not overridden with a reason fails the
# step), install it,
# run the installed tamro on a copy of the installed sample, check the
# sample with tamro-check, find the manual pages and load the bash
# completion, then remove it again.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq dpkg-dev file mandoc man-db lintian >/dev/null
fi
for tool in dpkg-shlibdeps file mandoc; do
  if ! command -v "${tool}" >/dev/null; then
    echo "Skipped: ${tool} is missing (packages dpkg-dev, file, mandoc)."
    exit 0
  fi
done

rm -f build/release/tamro_*.deb
cmake --preset release
cmake --build --preset release --target package
mandoc -T lint -W warning build/release/doc/tamro.1
deb=$(echo build/release/tamro_*.deb)
dpkg-deb --info "${deb}"
# The page names Noto Serif Devanagari first; the package that ships it is
# recommended, so that the page shows letters, not boxes.
grep -q 'font-family: \\"Noto Serif Devanagari\\"' \
  programs/tamro-render/output.cpp
dpkg-deb --field "${deb}" Recommends | grep -qw fonts-noto-core
# Completion works after apt-get install only with bash-completion, which
# apt installs along with what a package recommends.
dpkg-deb --field "${deb}" Recommends | grep -qw bash-completion
dpkg-deb --contents "${deb}"

# Any tag fails the step, info, pedantic and experimental ones included,
# unless packaging/lintian-overrides overrides it with its reason, the
# comment above it. The tags overridden are shown after, each after its
# reason (lintian would count them as failures if shown in the same run),
# and one without a reason fails the step too.
if command -v lintian >/dev/null; then
  lintian --pedantic -E -I \
    --fail-on error,warning,info,pedantic,experimental "${deb}"
  echo "lintian: no tag. The tags overridden, each after its reason:"
  overridden=$(lintian --pedantic -E -I --show-overrides "${deb}" |
    grep -E '^[NO]: ' || true)
  printf '%s\n' "${overridden}"
  if printf '%s\n' "${overridden}" |
    awk '/^O: / && previous !~ /^N: / { bare = 1 } { previous = $0 }
      END { exit bare ? 0 : 1 }'; then
    echo "lintian: a tag is overridden without a reason: write one as a" \
      "comment above it in packaging/lintian-overrides" >&2
    exit 1
  fi
else
  echo "lintian is missing (package lintian): the package is not checked."
fi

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
man -w tamro-render
for program in tamro tamro-check tamro-render tamro-import; do
  bash -c "source /usr/share/bash-completion/completions/${program} &&
    complete -p ${program}"
done
# The login example for /etc/profile.d came along, not active: nothing of
# tamro's is in /etc/profile.d, and the example names the installed tamro.
example=/usr/share/doc/tamro/examples/tamro-verse.sh
sh -n "${example}"
grep -q ' /usr/bin/tamro -fi /etc/tamro/gita.ini -d -vtw' "${example}"
if ls /etc/profile.d | grep -q tamro; then
  echo "the package put a login script in /etc/profile.d" >&2
  exit 1
fi
# The importer came along, with its manual page, and makes a collection
# that the installed tamro shows.
printf 'ईशा वास्यम् ।\nतेन ॥ १ ॥\n' >"${work}/isha.txt"
tamro-import -o "${work}/isha" "${work}/isha.txt"
(cd / && tamro -fi "${work}/isha/tamro.ini" -n -v </dev/null \
  >"${work}/isha.out")
# It keeps the transliteration and shows the verse as it came, in
# Devanagari.
grep -qx 'tena (1.01)||' "${work}/isha/verses.txt"
grep -qx 'तेन (१.०१)॥' "${work}/isha.out"
man -w tamro-import

apt-get remove -y -qq tamro >/dev/null
trap 'rm -rf "${work}"' EXIT
if command -v tamro >/dev/null; then
  echo "tamro is still installed after apt-get remove" >&2
  exit 1
fi
echo "The package installed, ran on its sample and removed cleanly."
