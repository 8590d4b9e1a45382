#!/usr/bin/env bash
# The manual pages pass mandoc's lint at its strictest level. Two kinds of
# its style messages are meant and let through: the pages share the footer
# "tamro VERSION", which mandoc would leave to the system, and they name
# each other, which mandoc looks up among the installed manuals only.
set -euo pipefail
if ! command -v mandoc >/dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq mandoc >/dev/null
fi
messages=$(mandoc -T lint doc/*.1 2>&1 || true)
left=$(grep -v -E \
  -e ': STYLE: operating system explicitly specified: Os tamro \(' \
  -e ': STYLE: referenced manual not found: Xr tamro(-check|-render|-import)? 1( |$)' \
  -e '^mandoc: outdated mandoc\.db' <<<"${messages}" || true)
if [ -n "${left}" ]; then
  echo "${left}"
  exit 1
fi
