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
cmake --build --preset release --target tamro_bench import_bench
build/release/bench/import_bench --benchmark_min_time=0.001
work=build/release/bench/ci
rm -rf "${work}"
for records in 10 700; do
  python3 bench/make_collection.py "${records}" "${work}/collection-${records}"
done
build/release/bench/tamro_bench \
  --collection="${work}/collection-10" --collection="${work}/collection-700" \
  --benchmark_min_time=0.001

# The floor that bench/compare.sh measures tamro against: it must build
# clean and find the records that tamro shows, by number and by search.
cc -O2 -Wall -Wextra -Werror -o "${work}/floor" bench/floor.c
cmake --build --preset release --target tamro
(
  cd "${work}/collection-700"
  ../floor tamro.ini vtw >floor.out 2>/dev/null
  ../floor tamro.ini vtw '1.699)||' >floor-search.out 2>/dev/null
  ../../../tamro -fi tamro.ini -s 1.699 -vtw >tamro.out 2>/dev/null
  for out in floor.out floor-search.out; do
    [ "$(grep -c '(1.699)||' "${out}")" = 3 ] || exit 1
    grep -qxF "$(head -1 "${out}")" tamro.out || exit 1
  done
)
