#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the fuzz preset) and runs each of them for
# SECONDS (default 30), all at once. Each starts from its seeds in
# fuzz/corpus/HARNESS/ and from what earlier runs found, kept in
# build/fuzz-work/corpus/HARNESS/; the seed folders are never written.
# A crash or a failed check stops its harness and leaves the input in
# build/fuzz-work/artifacts/; the script then ends with status 1.
#
#   fuzz/run.sh [SECONDS [HARNESS...]]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
[ $# -gt 0 ] && shift
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(settings records render command_line import formats script)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

work=build/fuzz-work
mkdir -p "${work}/artifacts"
pids=()
for harness in "${harnesses[@]}"; do
  mkdir -p "${work}/corpus/${harness}"
  # -max_len leaves room for a settings file at the 4000-character limit
  # and for records of 1000 characters.
  "build/fuzz/fuzz/fuzz_${harness}" \
    -max_total_time="${seconds}" -max_len=8192 -timeout=10 \
    -print_final_stats=1 \
    -artifact_prefix="${work}/artifacts/${harness}-" \
    "${work}/corpus/${harness}" "fuzz/corpus/${harness}" \
    >"${work}/${harness}.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
  harness="${harnesses[$i]}"
  log="${work}/${harness}.log"
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${log}")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "${log}" | tail -n 1 || true)
  corpus=$(find "${work}/corpus/${harness}" -type f | wc -l)
  echo "fuzz_${harness}: ${runs:-?} runs in ${seconds} s, ${coverage:-no coverage}," \
    "${corpus} inputs kept, status ${status}"
  if [ "${status}" != 0 ]; then
    failed=1
    echo "--- fuzz_${harness} failed; the end of ${log}:"
    tail -n 60 "${log}"
  fi
done
exit "${failed}"
