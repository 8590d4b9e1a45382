#!/usr/bin/env bash
# Measures whole runs of tamro against the floor (bench/floor.c: only the
# work that a run cannot do without, in plain C) and against the tools a
# user would otherwise reach for, all on the same generated files in one
# go, and prints every figure as a ratio to the floor and to the tool that
# its goal names.
#
#   bench/compare.sh [--record]
#
# TAMRO=PROGRAM measures that build of tamro instead of the release build
# of this tree (to set one build against another; not with --record).
#
# Needs: cmake, ninja, cc, python3, hyperfine, time (/usr/bin/time),
# valgrind, strace, gnuplot (Debian: gnuplot-nox), awk, sed, grep, cat. The
# cost of the shuffled order comes from bench/order_cost.sh.
# Everything it makes goes to build/release/bench/compare/. With --record it
# also copies the plot to bench/scale.svg and puts the table into README.md
# between the bench markers.
#
# Each measurement is a function below that adds its rows to the table with
# `row`; the list at the end runs them in the table's order. A new figure is
# a new function and one more line there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

record=0
if [ "${1:-}" = --record ]; then record=1; fi
started=$(date +%s)

for tool in cmake cc python3 hyperfine valgrind strace gnuplot awk sed grep \
            cat /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "compare.sh: $tool is missing (apt-get install hyperfine time" \
         "valgrind strace gnuplot-nox)" >&2
    exit 1
  fi
done

out=$root/build/release/bench/compare
mkdir -p "$out"
cmake --preset release >/dev/null
cmake --build --preset release --target tamro >/dev/null
tamro=$root/build/release/tamro
if [ -n "${TAMRO:-}" ]; then
  if [ "$record" = 1 ]; then
    echo "compare.sh: --record measures this tree's build, not TAMRO" >&2
    exit 1
  fi
  tamro=$(realpath "$TAMRO")
fi

# The floor is built with the hardening that tamro is built with, so that
# the ratio is the cost of tamro's own work. A C program that prints one
# line, and the plainest way to read a file line by line, for reference.
cat >"$out/hello.c" <<'EOF'
#include <stdio.h>
int main(void) { puts("hello"); return 0; }
EOF
cat >"$out/fgets_loop.c" <<'EOF'
#include <stdio.h>
int main(int argc, char** argv) {
  char line[1000];
  long lines = 0;
  FILE* in = argc > 1 ? fopen(argv[1], "r") : NULL;
  if (in == NULL) return 1;
  while (fgets(line, sizeof line, in) != NULL) ++lines;
  fclose(in);
  printf("%ld\n", lines);
  return 0;
}
EOF
hardened=(-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fPIE -pie
          -Wl,-z,relro,-z,now -Wl,-z,pack-relative-relocs)
cc "${hardened[@]}" -o "$out/floor" bench/floor.c
cc -O2 -o "$out/hello" "$out/hello.c"
cc -O2 -o "$out/fgets_loop" "$out/fgets_loop.c"

# The collections, made again only when the generator changes.
sizes=(700 5000 25000 100000 200000)
stamp=$(sha1sum bench/make_collection.py | cut -c1-40)
today=$(date +%-d)
for n in "${sizes[@]}"; do
  dir=$out/collection-$n
  if [ "$(cat "$dir/.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "generating $n records" >&2
    rm -rf "$dir"
    python3 bench/make_collection.py "$n" "$dir"
    echo "$stamp" >"$dir/.stamp"
  fi
  # The login case: the stored day is today, REC is the last record.
  printf 'DAY=%s\nTOTAL=%s\nREC=%s\nVERSE_FILE=verses.txt\nTRANS_FILE=translations.txt\nWORD_FILE=words.txt\n' \
    "$today" "$n" "$n" >"$dir/tamro.ini"
  # The same, the verse and the words shown in IAST.
  { cat "$dir/tamro.ini"; echo SCRIPT=iast; } >"$dir/tamro-iast.ini"
done
small=$out/collection-700
large=$out/collection-${sizes[-1]}
verse_bytes=$(stat -c %s "$large/verses.txt")

# The reference of record n, as make_collection.py writes it.
label() { echo "$(( ($1 - 1) / 1000 + 1 )).$(printf %03d $(( ($1 - 1) % 1000 )))"; }

# --- Helpers of the measurements.

table=$out/table.md
printf '%s\n' "| figure | tamro | floor | / floor | reference | / reference | limit | met |" \
  "|---|---|---|---|---|---|---|---|" >"$table"
# row FIGURE TAMRO FLOOR FLOOR_RATIO REFERENCE REFERENCE_RATIO LIMIT MET
row() { printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@" >>"$table"; }
# calc EXPRESSION: a figure from the figures in the expression.
calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }
# met VALUE <=|>= LIMIT: yes or NO.
met() { awk -v v="$1" -v l="$3" -v op="$2" \
  'BEGIN { print (op == "<=" ? v <= l : v >= l) ? "yes" : "NO" }'; }
# Groups its digits by thousands.
thousands() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }

# rounds NAME FOLDER ROUNDS RUNS -n NAME COMMAND ...: hyperfine rounds that
# alternate the commands, so that a change in the machine's load between
# them does not land on one side only. Each round goes to NAME-ROUND.json.
rounds() {
  local name=$1 folder=$2 count=$3 runs=$4
  shift 4
  for round in $(seq "$count"); do
    (cd "$folder" && hyperfine -N --style none --warmup 3 --runs "$runs" \
       --export-json "$out/$name-$round.json" "$@" >/dev/null 2>&1)
  done
}
# median NAME COMMAND [OVER]: the median over the rounds of NAME of the
# command's median time, in ms, or of its ratio to OVER's; with OVER, also
# the lowest and the highest ratio: "median low high".
median() {
  python3 - "$out" "$@" <<'EOF'
import glob, json, os, sys
out, name, command = sys.argv[1:4]
over = sys.argv[4] if len(sys.argv) > 4 else None
values = []
for path in sorted(glob.glob(os.path.join(out, name + "-*.json"))):
    t = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
    values.append(t[command] / t[over] if over else t[command] * 1000)
values.sort()
middle = values[len(values) // 2]
if over:
    print("%.2f %.2f %.2f" % (middle, values[0], values[-1]))
else:
    print("%.3f" % middle)
EOF
}
instructions() {  # the instructions of a run, by callgrind
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p' | tr -d ,
}
peak_kb() {  # the median of nine runs: where the C library lands varies
  for _ in 1 2 3 4 5 6 7 8 9; do
    /usr/bin/time -f %M -o "$out/time.txt" "$@" >/dev/null 2>&1 || true
    tail -1 "$out/time.txt"
  done | sort -n | sed -n 5p
}
# rate MS: GB/s of the large verse file read in MS milliseconds.
rate() { calc "$verse_bytes / ($1 / 1000) / 1e9"; }

# --- The measurements, each a function that adds its rows.

# A login run: -d -vtw on the stored day, 700 records.
measure_login() {
  rounds login "$small" 15 60 \
    -n hello "$out/hello" \
    -n floor "$out/floor tamro.ini vtw" \
    -n tamro "$tamro -fi tamro.ini -d -vtw"
  local t f h r lo hi rh
  t=$(median login tamro); f=$(median login floor); h=$(median login hello)
  read -r r lo hi <<<"$(median login tamro floor)"
  rh=$(median login tamro hello | cut -d' ' -f1)
  row "login run (-d -vtw, 700 records, stored day): wall time, median of 15 rounds (${lo}x to ${hi}x)" \
    "$t ms" "$f ms" "${r}x" "C hello $h ms" "${rh}x" "<= 1.10x floor" \
    "$(met "$r" '<=' 1.10)"
  if ! grep -q "^REC=${sizes[0]}$" "$small/tamro.ini"; then
    echo "compare.sh: a run changed $small/tamro.ini" >&2
    exit 1
  fi
}

measure_instructions() {
  local t f h
  t=$(cd "$small" && instructions "$tamro" -fi tamro.ini -d -vtw)
  f=$(cd "$small" && instructions "$out/floor" tamro.ini vtw)
  h=$(instructions "$out/hello")
  row "login run: instructions (callgrind)" "$(thousands "$t")" \
    "$(thousands "$f")" "$(calc "$t / $f")x" "C hello $(thousands "$h")" \
    "$(calc "$t / $h")x" "<= 500,000" "$(met "$t" '<=' 500000)"
}

measure_memory() {
  local n dir t f h
  h=$(peak_kb "$out/hello")
  for n in "${sizes[0]}" "${sizes[-1]}"; do
    dir=$out/collection-$n
    t=$(cd "$dir" && peak_kb "$tamro" -fi tamro.ini -d -vtw)
    f=$(cd "$dir" && peak_kb "$out/floor" tamro.ini vtw)
    if [ "$n" = "${sizes[0]}" ]; then
      row "login run: peak RSS, $n records (/usr/bin/time, median of 9)" \
        "$t KB" "$f KB" "$(calc "$t / $f")x" "C hello $h KB" \
        "$(calc "$t / $h")x" "<= 1.05x floor" "$(met "$(calc "$t / $f")" '<=' 1.05)"
    else
      row "-d -vtw: peak RSS, $n records" "$t KB" "$f KB" "$(calc "$t / $f")x" \
        "C hello $h KB" "$(calc "$t / $h")x" "" ""
    fi
  done
}

# rate_rows NAME FIGURE LIMIT TOOL...: the rows of the rounds NAME of a
# run over the large verse file: tamro's rate, and its ratio to the floor's
# and to each tool's, each ratio the median over the rounds of the ratio
# within one round. The goal names the first tool: at least LIMIT times its
# rate.
rate_rows() {
  local name=$1 figure=$2 limit=$3
  shift 3
  local t f floor_ratio tool shown r ratio
  t=$(rate "$(median "$name" tamro)")
  f=$(rate "$(median "$name" floor)")
  floor_ratio=$(median "$name" floor tamro | cut -d' ' -f1)
  for tool in "$@"; do
    shown=$tool
    if [ "$tool" = grep ]; then shown="grep -F"; fi
    r=$(rate "$(median "$name" "$tool")")
    ratio=$(median "$name" "$tool" tamro | cut -d' ' -f1)
    if [ "$tool" = "$1" ]; then
      row "$figure: rate, median of 11 rounds" "$t GB/s" "$f GB/s" \
        "${floor_ratio}x" "$shown $r GB/s" "${ratio}x" ">= ${limit}x $shown" \
        "$(met "$ratio" '>=' "$limit")"
    else
      row "$figure: rate" "$t GB/s" "$f GB/s" "${floor_ratio}x" \
        "$shown $r GB/s" "${ratio}x" "" ""
    fi
  done
}

# The last record of the large collection, verse only, against cat, an
# fgets loop and awk over the verse file.
measure_last() {
  local n=${sizes[-1]}
  rounds last "$large" 11 5 \
    -n tamro "$tamro -fi tamro.ini -d -v" \
    -n floor "$out/floor tamro.ini v" \
    -n cat "cat verses.txt" \
    -n fgets "$out/fgets_loop verses.txt" \
    -n awk "awk -v n=$n 'BEGIN { RS = \"[|][|]\" } NR == n { print; exit }' verses.txt"
  rate_rows last "last of $n records (-d -v, 67 MB verse file)" 0.8 cat fgets awk
}

# A search for the last record's reference, against grep -F, an fgets loop
# and sed.
measure_search() {
  local n=${sizes[-1]} l
  l=$(label "$n")
  rounds search "$large" 11 5 \
    -n tamro "$tamro -fi tamro.ini -s $l -v" \
    -n floor "$out/floor tamro.ini v $l)||" \
    -n grep "grep -F $l)|| verses.txt" \
    -n fgets "$out/fgets_loop verses.txt" \
    -n sed "sed -n '/${l//./\\.})||/{p;q}' verses.txt"
  rate_rows search "search for record $n (-s $l -v)" 1.3 grep fgets sed
}

# A search in IAST for a word that only the last of 200,001 records holds
# (the large collection and one record more), against the same search of
# the stored text without SCRIPT and against grep -F over the stored file.
measure_script_search() {
  local n=$(( ${sizes[-1]} + 1 )) dir=$out/collection-script
  if [ "$(cat "$dir/.stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$large"/verses.txt "$large"/translations.txt "$large"/words.txt "$dir"
    printf '%s\n' 'hiraNmayena pAtreNa satyasyApihitaM mukham |' \
      'tattvaM pUShannapAvRRiNu satyadharmAya dRRiShTaye (201.000)||' \
      >>"$dir/verses.txt"
    echo "$stamp" >"$dir/.stamp"
  fi
  printf 'DAY=%s\nTOTAL=%s\nREC=1\nVERSE_FILE=verses.txt\nTRANS_FILE=translations.txt\nWORD_FILE=words.txt\n' \
    "$today" "$n" >"$dir/tamro.ini"
  { cat "$dir/tamro.ini"; echo SCRIPT=iast; } >"$dir/tamro-iast.ini"
  local bytes
  bytes=$(stat -c %s "$dir/verses.txt")
  rounds script_search "$dir" 11 5 \
    -n tamro "$tamro -fi tamro-iast.ini -str hiraṇmayena -v" \
    -n stored "$tamro -fi tamro.ini -str hiraNmayena -v" \
    -n floor "$out/floor tamro.ini v hiraNmayena" \
    -n grep "grep -F hiraNmayena verses.txt"
  local t s f g floor_ratio grep_ratio stored_ratio
  t=$(calc "$bytes / ($(median script_search tamro) / 1000) / 1e9")
  s=$(calc "$bytes / ($(median script_search stored) / 1000) / 1e9")
  f=$(calc "$bytes / ($(median script_search floor) / 1000) / 1e9")
  g=$(calc "$bytes / ($(median script_search grep) / 1000) / 1e9")
  floor_ratio=$(median script_search floor tamro | cut -d' ' -f1)
  grep_ratio=$(median script_search grep tamro | cut -d' ' -f1)
  stored_ratio=$(median script_search tamro stored | cut -d' ' -f1)
  row "search in IAST for record $n (-str hiraṇmayena -v, SCRIPT=iast): rate, median of 11 rounds" \
    "$t GB/s" "$f GB/s" "${floor_ratio}x" "grep -F $g GB/s" "${grep_ratio}x" \
    ">= 1.0x grep -F" "$(met "$grep_ratio" '>=' 1.0)"
  row "search in IAST for record $n: time against the stored search (-str hiraNmayena -v, no SCRIPT, $s GB/s)" \
    "" "" "" "stored search" "${stored_ratio}x" "<= 2x" \
    "$(met "$stored_ratio" '<=' 2)"
}

# A login run with the verse and the words shown in IAST, against one
# without.
measure_script() {
  local plain iast ratio
  plain=$(cd "$small" && instructions "$tamro" -fi tamro.ini -d -vtw)
  iast=$(cd "$small" && instructions "$tamro" -fi tamro-iast.ini -d -vtw)
  ratio=$(awk -v a="$iast" -v b="$plain" 'BEGIN { printf "%.3f", a / b }')
  row "script: login run (-d -vtw, 700 records), instructions with SCRIPT=iast (callgrind)" \
    "$(thousands "$iast")" "" "" "without SCRIPT $(thousands "$plain")" \
    "${ratio}x" "<= 1.05x" "$(met "$ratio" '<=' 1.05)"
}

# The shuffled order against the book's, the same record shown.
measure_order() {
  local total rec plain shuffled ratio
  read -r _ total rec plain shuffled <<<"$(bench/order_cost.sh "$tamro" "$large")"
  ratio=$(awk -v a="$shuffled" -v b="$plain" 'BEGIN { printf "%.4f", a / b }')
  row "shuffled order: -n -v, $total records, instructions with ORDER=shuffled, both runs showing record $rec (callgrind)" \
    "$(thousands "$shuffled")" "" "" "without ORDER $(thousands "$plain")" \
    "${ratio}x" "<= 1.01x" "$(met "$ratio" '<=' 1.01)"
}

# The system calls of a run, by strace: all of them, and those of the
# write-back (writes to the settings file, renames, fdatasyncs) of a -n run
# and of a -d run on the stored day, each on a copy of the settings file.
# An update rewrites the file in place: the redo record and the new text
# are two writes, each synced, and nothing is renamed.
measure_system_calls() {
  local t f
  t=$(cd "$small" && strace -f -c -o "$out/strace-count.txt" \
        "$tamro" -fi tamro.ini -d -vtw >/dev/null 2>&1 &&
      awk '/ total$/ { print $(NF - 2) }' "$out/strace-count.txt")
  f=$(cd "$small" && strace -f -c -o "$out/strace-count.txt" \
        "$out/floor" tamro.ini vtw >/dev/null 2>&1 &&
      awk '/ total$/ { print $(NF - 2) }' "$out/strace-count.txt")
  row "login run: system calls (strace -c)" "$t" "$f" "$(calc "$t / $f")x" \
    "" "" "" ""
  local mode counts
  for mode in -n -d; do
    counts=$(cd "$small" && cp tamro.ini trace.ini &&
      strace -f -o "$out/strace.log" \
        -e trace=fdatasync,rename,write,pwrite64,pwritev,pwritev2 \
        "$tamro" -fi trace.ini "$mode" -v >/dev/null 2>&1 &&
      awk '/ (write|pwrite64|pwritev2?)\(/ && !/ write\([12],/ { w++ }
           / rename\(/ { r++ } / fdatasync\(/ { s++ }
           END { print w + 0 ", " r + 0 ", " s + 0 }' "$out/strace.log")
    rm -f "$small/trace.ini"
    if [ "$mode" = -n ]; then
      row "write-back of -n: writes, renames, fdatasyncs" "$counts" "" "" "" \
        "" "2, 0, 2" "$([ "$counts" = "2, 0, 2" ] && echo yes || echo NO)"
    else
      row "write-back of -d on the stored day: writes, renames, fdatasyncs" \
        "$counts" "" "" "" "" "0, 0, 0" \
        "$([ "$counts" = "0, 0, 0" ] && echo yes || echo NO)"
    fi
  done
}

measure_libraries() {
  local libs floor_libs
  libs=$(ldd "$tamro" | awk '$1 !~ /vdso|ld-linux/ { print $1 }' | tr '\n' ' ')
  floor_libs=$(ldd "$out/floor" | awk '$1 !~ /vdso|ld-linux/ { print $1 }' |
               tr '\n' ' ')
  row "shared libraries (ldd)" "${libs% }" "${floor_libs% }" "" "" "" \
    "libc.so.6" "$([ "${libs% }" = libc.so.6 ] && echo yes || echo NO)"
}

# The plot: run time against collection size, one hyperfine run per
# collection with every command side by side.
measure_scale() {
  local n dir l runs
  for n in "${sizes[@]}"; do
    dir=$out/collection-$n
    l=$(label "$n")
    runs=10
    if [ "$n" -le 5000 ]; then runs=200; fi
    (cd "$dir" && hyperfine -N --style none --warmup 3 --runs "$runs" \
       --export-json "$out/scale-$n.json" \
       -n hello "$out/hello" \
       -n floor "$out/floor tamro.ini v" \
       -n tamro_last "$tamro -fi tamro.ini -d -v" \
       -n tamro_search "$tamro -fi tamro.ini -s $l -v" \
       -n cat "cat verses.txt" \
       -n fgets "$out/fgets_loop verses.txt" \
       -n awk "awk -v n=$n 'BEGIN { RS = \"[|][|]\" } NR == n { print; exit }' verses.txt" \
       -n grep "grep -F $l)|| verses.txt" >/dev/null 2>&1)
  done
  python3 - "$out" "${sizes[@]}" <<'EOF'
import json, os, sys
out, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
names = ["hello", "floor", "tamro_last", "tamro_search", "cat", "fgets", "awk",
         "grep"]
with open(os.path.join(out, "scale.dat"), "w") as dat:
    dat.write("records " + " ".join(names) + "\n")
    for n in sizes:
        data = json.load(open(os.path.join(out, "scale-%d.json" % n)))
        t = {r["command"]: r["median"] for r in data["results"]}
        dat.write("%d %s\n" % (n, " ".join("%.6f" % (t[x] * 1000)
                                           for x in names)))
EOF
  gnuplot <<EOF
set terminal svg size 720,440 font "sans,12" background "white" noenhanced
set output "$out/scale.svg"
set title "Run time against collection size (median of hyperfine runs)"
set xlabel "records in the collection (verse file: 335 bytes a record)"
set ylabel "wall time, ms"
set logscale xy
set xrange [500:300000]
set key left top
set grid
plot for [i=2:9] "$out/scale.dat" using 1:i with linespoints \
     title columnhead(i) lw 2
EOF
}

measure_login
measure_instructions
measure_memory
measure_last
measure_search
measure_order
measure_script
measure_script_search
measure_system_calls
measure_libraries
measure_scale

cat "$table"
echo "plot: $out/scale.svg"
echo "compare.sh took $(( $(date +%s) - started )) s"

if [ "$record" = 1 ]; then
  cp "$out/scale.svg" bench/scale.svg
  python3 - "$table" <<'EOF'
import sys
table = open(sys.argv[1]).read()
text = open("README.md").read()
begin, end = "<!-- bench:begin -->\n", "<!-- bench:end -->\n"
head, _, rest = text.partition(begin)
_, _, tail = rest.partition(end)
section = begin + table + "\n![Run time against collection size](bench/scale.svg)\n" + end
open("README.md", "w").write(head + section + tail)
EOF
  echo "recorded into README.md and bench/scale.svg"
fi
