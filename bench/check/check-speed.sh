#!/usr/bin/env bash
# Prints how long tamro-check takes, and its peak memory, on a generated
# collection of N records (default 100000) and on one of 700, so that the
# two can be compared. Usage: check-speed.sh TAMRO_CHECK [N]
set -euo pipefail
check=$(realpath "$1")
records=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A collection of n records in three files, each record closed by its
# reference, with comments here and there, as a person might write it.
make_collection() {
  local dir=$1 n=$2
  mkdir -p "$dir"
  awk -v n="$n" -v dir="$dir" 'BEGIN {
    v = dir "/verses.txt"; t = dir "/translations.txt"; w = dir "/words.txt"
    print "% verses" > v; print "% translations" > t; print "% words" > w
    for (i = 1; i <= n; i++) {
      ref = sprintf("%d.%02d", int((i - 1) / 100) + 1, (i - 1) % 100 + 1)
      if (i % 50 == 0) print "/* a note on the next verse */" > v
      printf "first line of verse %d\nsecond line of the verse (%s)||\n", i, ref > v
      printf "The translation of verse %d, on one line. (%s)||\n", i, ref > t
      printf "word=meaning\nother=meaning\n(%s)||\n", ref > w
    }
    printf "DAY=0\nTOTAL=%d\nREC=0\nVERSE_FILE=verses.txt\n", n > dir "/tamro.ini"
    printf "TRANS_FILE=translations.txt\nWORD_FILE=words.txt\n" > dir "/tamro.ini"
  }'
}

# Wall time from the clock, finer than time's; peak memory from time -v.
measure() {
  local dir=$1 start end kib
  start=$(date +%s%N)
  (cd "$dir" && /usr/bin/time -v "$check" -q tamro.ini 2>"$work/time")
  end=$(date +%s%N)
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  printf '%8d records: %7.1f ms, max RSS %5.1f MiB\n' "$2" \
    "$(echo "($end - $start) / 1000000" | bc -l)" "$(echo "$kib / 1024" | bc -l)"
}

for n in 700 "$records"; do
  make_collection "$work/c$n" "$n"
  measure "$work/c$n" "$n"
done
