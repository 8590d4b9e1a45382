#!/usr/bin/env bash
# What the shuffled order costs a run: the instructions (callgrind) of a -n
# -v run with ORDER=shuffled against a -n -v run in the book's order that
# shows the same record, on a generated collection, so that the two differ
# by the order's own work alone: reading ORDER and finding the next record
# of the cycle.
#
#   bench/order_cost.sh [TAMRO [COLLECTION]]
#
# TAMRO defaults to build/release/tamro, COLLECTION (a folder that
# make_collection.py wrote) to build/release/bench/compare/collection-200000,
# which bench/compare.sh makes. Needs valgrind. Prints one line:
#   order_cost RECORDS RECORD PLAIN SHUFFLED
# with the record both runs showed and their instruction counts. The runs
# work on copies of the settings file; the collection stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
tamro=$(realpath "${1:-build/release/tamro}")
dir=${2:-build/release/bench/compare/collection-200000}
command -v valgrind >/dev/null || {
  echo "order_cost.sh: valgrind is missing (apt-get install valgrind)" >&2
  exit 1
}
[ -x "$tamro" ] || { echo "order_cost.sh: no $tamro" >&2; exit 1; }
total=$(sed -n 's/^TOTAL=//p' "$dir/tamro.ini" | head -1)
[ -n "$total" ] && [ -f "$dir/verses.txt" ] ||
  { echo "order_cost.sh: $dir is not a generated collection" >&2; exit 1; }
today=$(date +%-d)

# settings REC [ORDER]: the collection's settings file, stored today.
settings() {
  printf 'DAY=%s\nTOTAL=%s\nREC=%s\n%sVERSE_FILE=verses.txt\n' \
    "$today" "$total" "$1" "${2:+ORDER=$2
}" >"$dir/order-cost.ini"
}
instructions() {
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
     "$tamro" -fi order-cost.ini -n -v 2>&1 >/dev/null |
     sed -n 's/.*Collected : //p')
}
trap 'rm -f "$dir/order-cost.ini"' EXIT

# Where the shuffled order leads from the middle of the collection.
start=$(( total / 2 ))
settings "$start" shuffled
(cd "$dir" && "$tamro" -fi order-cost.ini -n -v >/dev/null 2>&1)
shown=$(sed -n 's/^REC=//p' "$dir/order-cost.ini")
[ -n "$shown" ] && [ "$shown" -ge 1 ] ||
  { echo "order_cost.sh: the shuffled run stored no record" >&2; exit 1; }

settings "$start" shuffled
shuffled=$(instructions)
settings "$(( shown - 1 ))"
plain=$(instructions)
echo "order_cost $total $shown ${plain//,/} ${shuffled//,/}"
