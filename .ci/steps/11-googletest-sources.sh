#!/usr/bin/env bash
# The test command on a machine that has GoogleTest only as its sources
# (Debian's googletest): the installed GoogleTest is hidden from CMake, so
# the tests build it from /usr/src/googletest, in a build folder of their
# own, and pass with it.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq googletest >/dev/null
fi

build=build/ci-googletest-sources
mkdir -p "${build}"
cmake --preset ci -B "${build}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON |
  tee "${build}/configure.log"
grep -q '^-- GoogleTest: built from ' "${build}/configure.log" || {
  echo "the tests did not build GoogleTest from its sources" >&2
  exit 1
}
cmake --build "${build}"
ctest --test-dir "${build}" --output-on-failure
