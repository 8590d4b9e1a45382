#!/usr/bin/env bash
# No library of ours needs the C++ runtime's heavier parts: no exception
# thrown or caught, no operator new, no guard around a static that is
# initialised when first met. Any of them links libstdc++'s unwinder and
# its verbose terminate handler, with a demangler, into a program that
# otherwise loads libc alone: three times the code to map at every start.
# Usage: no_runtime_test.sh NM LIBRARY...
set -uo pipefail
nm=$1
shift

status=0
for library in "$@"; do
  found=$("${nm}" -u "${library}" |
    sed -n 's/^ *U \(__cxa_guard_acquire\|__cxa_throw\|__cxa_allocate_exception\|__cxa_begin_catch\|_Znwm\|_Znam\|_ZSt[0-9]*__throw_[a-z_]*\)$/\1/p' |
    sort -u | paste -sd' ')
  if [ -n "${found}" ]; then
    echo "$(basename "${library}") needs ${found}"
    status=1
  fi
done
[ "${status}" = 0 ] && echo "no library needs exceptions, operator new or static guards"
exit "${status}"
