#!/usr/bin/env bash
# A short run of every libFuzzer harness: 30 seconds each, all at once.
# A crash or a failed check in any of them fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ]; then
  # clang with its libFuzzer and sanitizer run-time libraries.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang \
    libclang-rt-14-dev >/dev/null
fi

fuzz/run.sh 30
