#!/usr/bin/env bash
# tamro-render's tests and tamro-import's agreement test with everything
# they need: Node.js and npm for the agreement with an independent
# transliteration, the system's Chromium and a
# Devanagari font for the page in a real browser. Here a missing piece fails
# the tests instead of skipping them.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ]; then
  # Only what is missing: a Node.js from elsewhere may carry its own npm,
  # which the Debian npm package would fight with.
  packages=()
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
  [ -x /usr/bin/chromium ] || packages+=(chromium)
  families=$(fc-list : family 2>/dev/null || true)
  grep -q 'Noto Serif Devanagari' <<<"${families}" || packages+=(fonts-noto-core)
  if [ "${#packages[@]}" -gt 0 ]; then
    apt-get install -y -qq "${packages[@]}" >/dev/null
  fi
fi

export TAMRO_RENDER_REQUIRE=1
[ -f build/ci/CMakeCache.txt ] || cmake --preset ci
cmake --build --preset ci
ctest --preset ci -R '^(render\.|import\.Agreement$)'
