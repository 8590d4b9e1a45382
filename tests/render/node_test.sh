#!/usr/bin/env bash
# Runs one Node.js test of tamro-render: installs the npm packages of
# package.json into NPM_DIR (in the build folder), then runs the script.
#   node_test.sh NPM_DIR node|chromium SCRIPT ARGS...
# A missing tool (node, npm; for the browser test chromium and a Devanagari
# font) skips the test with status 77, unless TAMRO_RENDER_REQUIRE=1, when it
# fails. npm failing to install the packages always fails.
set -euo pipefail
npm_dir=$1
needs=$2
script=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

missing() {
  if [ "${TAMRO_RENDER_REQUIRE:-0}" = 1 ]; then
    echo "FAILED: $1, and TAMRO_RENDER_REQUIRE=1 asks for this test" >&2
    exit 1
  fi
  echo "Skipped: $1 (set TAMRO_RENDER_REQUIRE=1 to make this a failure)"
  exit 77
}

command -v node >/dev/null || missing "node is missing (Debian package nodejs)"
command -v npm >/dev/null || missing "npm is missing (Debian package npm)"
if [ "${needs}" = chromium ]; then
  chromium=${TAMRO_CHROMIUM:-/usr/bin/chromium}
  [ -x "${chromium}" ] ||
    missing "${chromium} is missing (Debian package chromium)"
  families=$(fc-list : family 2>/dev/null || true)
  grep -q 'Noto Serif Devanagari' <<<"${families}" ||
    missing "the font Noto Serif Devanagari is missing (fonts-noto-core)"
  export TAMRO_CHROMIUM=${chromium}
fi

mkdir -p "${npm_dir}"
if ! cmp -s "${here}/package.json" "${npm_dir}/package.json" ||
   [ ! -f "${npm_dir}/installed" ]; then
  rm -f "${npm_dir}/installed"
  cp "${here}/package.json" "${npm_dir}/package.json"
  if ! (cd "${npm_dir}" && npm install --no-audit --no-fund \
          --no-package-lock --no-update-notifier); then
    echo "FAILED: npm could not install the packages of ${here}/package.json" >&2
    exit 1
  fi
  touch "${npm_dir}/installed"
fi
exec node "${script}" "${npm_dir}" "$@"
