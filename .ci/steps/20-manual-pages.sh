#!/usr/bin/env bash
# The manual pages pass mandoc's lint without a single message.
set -euo pipefail
if ! command -v mandoc >/dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq mandoc >/dev/null
fi
mandoc -T lint doc/*.1
