#!/usr/bin/env bash
# The benchmarks: build them in the release preset and run each once,
# briefly, on small generated collections, so that they keep working. No
# figure they print is checked.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq libbenchmark-dev python3 >/dev/null
fi

cmake --preset release
cmake --build --preset release --target tamro_bench
work=build/release/bench/ci
rm -rf "${work}"
for records in 10 700; do
  python3 bench/make_collection.py "${records}" "${work}/collection-${records}"
done
build/release/bench/tamro_bench \
  --collection="${work}/collection-10" --collection="${work}/collection-700" \
  --benchmark_min_time=0.001
