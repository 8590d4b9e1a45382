#!/usr/bin/env bash
# Measures whole runs of tamro against the floor (a minimal C program that
# prints one line) and against the tools a user would otherwise reach for,
# all on the same generated files in one go, and prints the goal ratios.
#
#   bench/compare.sh [--record]
#
# Needs: cmake, ninja, cc, python3, hyperfine, time (/usr/bin/time),
# valgrind, strace, gnuplot (Debian: gnuplot-nox), awk, sed, grep. The cost
# of the shuffled order comes from bench/order_cost.sh.
# Everything it makes goes to build/release/bench/compare/. With --record it
# also copies the plot to bench/scale.svg and puts the table into README.md
# between the bench markers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

record=0
if [ "${1:-}" = --record ]; then record=1; fi

for tool in cmake cc python3 hyperfine valgrind strace gnuplot awk sed grep \
            /usr/bin/time; do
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

# The floor: a dynamically linked C program that prints one line; and the
# plainest way to read a file line by line.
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
# For reference, only the system calls that a -d -vtw run has to make:
# the settings file opened nine times (three values, three file names,
# three updates that find nothing to change), the local time, and the three
# record files read whole.
cat >"$out/floor.c" <<'EOF'
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>
static char buffer[1 << 14];
int main(int argc, char** argv) {
  long bytes = 0;
  for (int i = 0; i < 9 && argc > 1; ++i) {
    int fd = open(argv[1], i >= 6 ? O_RDWR : O_RDONLY);
    bytes += read(fd, buffer, 4096);
    close(fd);
  }
  time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  for (int i = 2; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY);
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes += n;
    close(fd);
  }
  printf("%ld %d\n", bytes, local.tm_mday);
  return 0;
}
EOF
cc -O2 -o "$out/hello" "$out/hello.c"
cc -O2 -o "$out/floor" "$out/floor.c"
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

# The reference of record n, as make_collection.py writes it.
label() { echo "$(( ($1 - 1) / 1000 + 1 )).$(printf %03d $(( ($1 - 1) % 1000 )))"; }

# Timings, one hyperfine run per collection, every command side by side.
for n in "${sizes[@]}"; do
  dir=$out/collection-$n
  l=$(label "$n")
  runs=30
  if [ "$n" -le 5000 ]; then runs=1000; fi
  (cd "$dir" && hyperfine -N --style none --warmup 5 --runs "$runs" \
     --export-json "$out/times-$n.json" \
     -n hello "$out/hello" \
     -n tamro_vtw "$tamro -fi tamro.ini -d -vtw" \
     -n tamro_last "$tamro -fi tamro.ini -d -v" \
     -n tamro_search "$tamro -fi tamro.ini -s $l -v" \
     -n fgets "$out/fgets_loop verses.txt" \
     -n awk "awk -v n=$n 'BEGIN { RS = \"[|][|]\" } NR == n { print; exit }' verses.txt" \
     -n sed "sed -n '/${l//./\\.})||/{p;q}' verses.txt" \
     -n grep "grep -F $l)|| verses.txt" >"$out/hyperfine-$n.log" 2>&1)
  if ! grep -q "^REC=$n$" "$dir/tamro.ini"; then
    echo "compare.sh: a run changed $dir/tamro.ini" >&2
    exit 1
  fi
done

# The start-up ratio once more, in short rounds that alternate the two
# programs, so that a change in the machine's load between them does not
# land on one side only: the table gives the median of the rounds' ratios.
for round in $(seq 15); do
  (cd "$out/collection-700" && hyperfine -N --style none --warmup 20 --runs 100 \
     --export-json "$out/startup-$round.json" \
     -n hello "$out/hello" \
     -n tamro_vtw "$tamro -fi tamro.ini -d -vtw" \
     -n floor "$out/floor tamro.ini verses.txt translations.txt words.txt" \
     >/dev/null 2>&1)
done

# Instructions (callgrind), peak memory (/usr/bin/time) and shared libraries.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'
}
peak_kb() {  # the median of nine runs: where the C library lands varies
  for _ in 1 2 3 4 5 6 7 8 9; do
    /usr/bin/time -f %M -o "$out/time.txt" "$@" >/dev/null 2>&1
    tail -1 "$out/time.txt"
  done | sort -n | sed -n 5p
}
small=$out/collection-700
large=$out/collection-200000
(cd "$small" && {
  echo "ir_hello $(instructions "$out/hello")"
  echo "ir_tamro $(instructions "$tamro" -fi tamro.ini -d -vtw)"
  echo "ir_tamro_iast $(instructions "$tamro" -fi tamro-iast.ini -d -vtw)"
  echo "kb_hello $(peak_kb "$out/hello")"
  echo "kb_tamro_700 $(peak_kb "$tamro" -fi tamro.ini -d -vtw)"
}) >"$out/counts.txt"
(cd "$large" && echo "kb_tamro_200000 $(peak_kb "$tamro" -fi tamro.ini -d -vtw)") \
  >>"$out/counts.txt"
echo "libs $(ldd "$tamro" | awk '$1 !~ /vdso|ld-linux/ { print $1 }' | tr '\n' ' ')" \
  >>"$out/counts.txt"

# The shuffled order against the book's, the same record shown.
bench/order_cost.sh "$tamro" "$large" >>"$out/counts.txt"

# Write-back, seen through the system calls: a -n run on the stored day and
# a -d run on the stored day, each on a copy of the settings file.
trace() {  # prints: settings writes, renames, syncs
  local log=$out/strace.log
  (cd "$small" && cp tamro.ini trace.ini &&
   strace -f -o "$log" -e trace=fdatasync,rename,write \
     "$tamro" -fi trace.ini "$@" >/dev/null 2>&1)
  awk '/ write\(/ && !/ write\([12],/ { w++ } / rename\(/ { r++ }
       / fdatasync\(/ { s++ } END { print w + 0, r + 0, s + 0 }' "$log"
}
echo "trace_n $(trace -n -v)" >>"$out/counts.txt"
echo "trace_d $(trace -d -v)" >>"$out/counts.txt"
rm -f "$small/trace.ini"

# The table and the plot.
python3 - "$out" "${sizes[@]}" <<'EOF'
import json, os, sys

out, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
counts = {}
for line in open(os.path.join(out, "counts.txt")):
    key, _, value = line.strip().partition(" ")
    counts[key] = value

def times(n):
    data = json.load(open(os.path.join(out, "times-%d.json" % n)))
    return {r["command"]: r["median"] for r in data["results"]}

small, large = times(sizes[0]), times(sizes[-1])
ratios, floors = [], []
for i in range(1, 16):
    data = json.load(open(os.path.join(out, "startup-%d.json" % i)))
    t = {r["command"]: r["median"] for r in data["results"]}
    ratios.append(t["tamro_vtw"] / t["hello"])
    floors.append(t["floor"] / t["hello"])
startup = sorted(ratios)[len(ratios) // 2]
floor = sorted(floors)[len(floors) // 2]
size = os.path.getsize(os.path.join(out, "collection-%d" % sizes[-1],
                                    "verses.txt"))
rate = {name: size / t / 1e9 for name, t in large.items()}
ir = int(counts["ir_tamro"].replace(",", ""))
ir_iast = int(counts["ir_tamro_iast"].replace(",", ""))
kb_hello = int(counts["kb_hello"])
wn, rn, sn = counts["trace_n"].split()
wd, rd, sd = counts["trace_d"].split()
rows = [
    ("1 start-up: -d -vtw, 700 records, wall time / minimal C "
     "(median of 15 rounds; %.2f to %.2f)" % (min(ratios), max(ratios)),
     "%.2fx" % startup, "<= 1.3x", startup <= 1.3),
    ("1 start-up, for reference: its system calls alone, from C, / minimal C",
     "%.2fx" % floor, "", None),
    ("1 start-up: instructions (callgrind; minimal C: %s)" % counts["ir_hello"],
     "{:,}".format(ir), "<= 600,000", ir <= 600000),
    ("1 start-up: shared libraries (ldd)", counts["libs"].strip(),
     "libc.so.6", counts["libs"].split() == ["libc.so.6"]),
    ("2 write-back: -n writes, renames, fdatasyncs", "%s, %s, %s" % (wn, rn, sn),
     "1, 1, 1", (wn, rn, sn) == ("1", "1", "1")),
    ("2 write-back: same-day -d writes, renames, fdatasyncs",
     "%s, %s, %s" % (wd, rd, sd), "0, 0, 0", (wd, rd, sd) == ("0", "0", "0")),
]
for name, label in (("tamro_last", "last record"), ("tamro_search", "search")):
    for other, limit in (("fgets", 1.0), ("awk", 1.5), ("grep", 0.5)):
        ratio = rate[name] / rate[other]
        rows.append(("3 scale: %s, %d records, rate / %s (%.2f / %.2f GB/s)" %
                     (label, sizes[-1], other, rate[name], rate[other]),
                     "%.2fx" % ratio, ">= %.1fx" % limit, ratio >= limit))
for n in (sizes[0], sizes[-1]):
    kb = int(counts["kb_tamro_%d" % n])
    rows.append(("4 memory: peak RSS -d -vtw, %d records / minimal C (%d KB)" %
                 (n, kb_hello), "%.2fx (%d KB)" % (kb / kb_hello, kb),
                 "<= 1.2x", kb / kb_hello <= 1.2))
order_total, order_rec, order_plain, order_shuffled = \
    [int(x) for x in counts["order_cost"].split()]
order_ratio = order_shuffled / order_plain
rows.append(("5 shuffled order: -n -v, %d records, instructions with "
             "ORDER=shuffled / without, both showing record %d (callgrind; "
             "%s / %s)" % (order_total, order_rec, "{:,}".format(order_shuffled),
                           "{:,}".format(order_plain)),
             "%.4fx" % order_ratio, "<= 1.01x", order_ratio <= 1.01))

rows.append(("5 script: -d -vtw, 700 records, instructions with SCRIPT=iast "
             "/ without (%s / %s)" % ("{:,}".format(ir_iast), "{:,}".format(ir)),
             "%.3fx" % (ir_iast / ir), "<= 1.05x", ir_iast <= 1.05 * ir))

table = ["| goal | measured | limit | met |", "|---|---|---|---|"]
table += ["| %s | %s | %s | %s |" %
          (a, b, c, "" if d is None else "yes" if d else "NO")
          for a, b, c, d in rows]
open(os.path.join(out, "table.md"), "w").write("\n".join(table) + "\n")
print("\n".join(table))

with open(os.path.join(out, "scale.dat"), "w") as dat:
    names = ["hello", "tamro_last", "tamro_search", "fgets", "awk", "sed",
             "grep"]
    dat.write("records " + " ".join(names) + "\n")
    for n in sizes:
        t = times(n)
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
plot for [i=2:8] "$out/scale.dat" using 1:i with linespoints \
     title columnhead(i) lw 2
EOF
echo "plot: $out/scale.svg"

if [ "$record" = 1 ]; then
  cp "$out/scale.svg" bench/scale.svg
  python3 - "$out/table.md" <<'EOF'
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
