#!/usr/bin/env bash
# The README's test command: build with warnings as errors, run every test.
set -euo pipefail
cmake --preset ci && cmake --build --preset ci && ctest --preset ci
