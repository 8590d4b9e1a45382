#!/usr/bin/env bash
# The whole test suite again, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer. The test preset makes every report abort the
# process that made it, so any report fails a test and this step.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ]; then
  # clang's sanitizer run-time libraries.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang \
    libclang-rt-14-dev >/dev/null
fi

cmake --preset asan
cmake --build --preset asan
ctest --preset asan
