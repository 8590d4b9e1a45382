#!/usr/bin/env bash
# No library of ours ends the process: a run ends when run() returns to
# main, which flushes and closes every stdio stream on its way out, and each
# lower module returns a status to its caller. Looks for calls of the C
# library's ways out in the libraries' objects.
# Usage: no_exit_test.sh NM LIBRARY...
set -uo pipefail
nm=$1
shift

status=0
for library in "$@"; do
  found=$("${nm}" -u "${library}" |
    sed -n 's/^ *U \(exit\|_exit\|_Exit\|quick_exit\|abort\)$/\1/p' |
    sort -u | paste -sd' ')
  if [ -n "${found}" ]; then
    echo "$(basename "${library}") calls ${found}"
    status=1
  fi
done
[ "${status}" = 0 ] && echo "no library ends the process"
exit "${status}"
