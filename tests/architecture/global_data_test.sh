#!/usr/bin/env bash
# No library of ours holds data that another module could change: every
# object that a library makes visible outside itself is read-only (.rodata,
# or .data.rel.ro when it holds addresses). What a module keeps between
# calls stays inside its own file, and what a caller needs it is given.
# Usage: global_data_test.sh OBJDUMP LIBRARY...
set -uo pipefail
objdump=$1
shift

status=0
for library in "$@"; do
  # Objects with global (g) or unique (u) binding in a writable section.
  found=$("${objdump}" -t -C "${library}" |
    awk '$2 ~ /^[gu]$/ && $3 == "O" && $4 ~ /^\.(data|bss|tbss|tdata)/ &&
         $4 !~ /^\.data\.rel\.ro/ {print $NF}' | sort -u | paste -sd' ')
  if [ -n "${found}" ]; then
    echo "$(basename "${library}") lets other code change ${found}"
    status=1
  fi
done
[ "${status}" = 0 ] && echo "no library holds data that other code can change"
exit "${status}"
