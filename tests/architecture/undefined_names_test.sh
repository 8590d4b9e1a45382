#!/usr/bin/env bash
# No library of ours calls what a pattern names: nm lists each library's
# undefined symbols, and none may match.
#   no_exit:    a run ends when run() returns to main, which flushes and
#               closes every stdio stream on its way out, and each lower
#               module returns a status to its caller; so no exit, _exit,
#               _Exit, quick_exit or abort, and no signal sent to end the
#               process (raise, kill and their kin): a signal that a
#               program held back is main's to act on.
#   no_runtime: no exception thrown or caught, no operator new, no guard
#               around a static that is initialised when first met. Any of
#               them links libstdc++'s unwinder and its verbose terminate
#               handler, with a demangler, into a program that otherwise
#               loads libc alone: three times the code to map at every
#               start.
# Usage: undefined_names_test.sh NM no_exit|no_runtime LIBRARY...
set -uo pipefail
nm=$1 rule=$2
shift 2

case "${rule}" in
  no_exit)
    pattern='exit\|_exit\|_Exit\|quick_exit\|abort\|raise\|kill\|killpg\|tgkill\|tkill\|pthread_kill\|sigqueue'
    verb=calls clean="no library ends the process" ;;
  no_runtime)
    pattern='__cxa_guard_acquire\|__cxa_throw\|__cxa_allocate_exception\|__cxa_begin_catch\|_Znwm\|_Znam\|_ZSt[0-9]*__throw_[a-z_]*'
    verb=needs clean="no library needs exceptions, operator new or static guards" ;;
  *) echo "unknown rule: ${rule}"; exit 2 ;;
esac

status=0
for library in "$@"; do
  found=$("${nm}" -u "${library}" |
    sed -n "s/^ *U \\(${pattern}\\)\$/\\1/p" | sort -u | paste -sd' ')
  if [ -n "${found}" ]; then
    echo "$(basename "${library}") ${verb} ${found}"
    status=1
  fi
done
[ "${status}" = 0 ] && echo "${clean}"
exit "${status}"
