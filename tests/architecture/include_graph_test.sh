#!/usr/bin/env bash
# Each library and program sees the public headers of the modules it links,
# and what they bring with them, and of no other: a header of each module is
# compiled in the include folders that the build gives each of the others,
# and must compile exactly where it is linked. Every link points to a lower
# layer. The links and folders come from the build (include_graph.txt, one
# "provider|MODULE|INCLUDE_DIRS|PUBLIC_LINKS" or
# "context|TARGET|INCLUDE_DIRS|LINKS|PUBLIC_LINKS" a line); the layers from the caller.
# Usage: include_graph_test.sh CXX GRAPH_FILE "NAME=LAYER ..."
set -uo pipefail
cxx=$1 graph=$2 layers=$3

declare -A layer dirs_of exports_of includes_of links_of
for entry in ${layers}; do layer[${entry%%=*}]=${entry#*=}; done
# Target names as the layers name them: tamro_records is records. A link
# that names no target is left out.
names() {
  local word
  for word in "$@"; do
    [[ "${word}" == ::@* || "${word}" == *LINK_ONLY* ]] || echo "${word#tamro_}"
  done | paste -sd' '
}

providers=() contexts=()
while IFS='|' read -r kind name dirs links exports; do
  [ -n "${kind}" ] || continue
  if [ "${kind}" = provider ]; then
    providers+=("${name}"); dirs_of[${name}]=${dirs}
    exports_of[${name}]=$(names ${links})
  else
    contexts+=("${name}"); includes_of[${name}]=${dirs}
    links_of[${name}]=$(names ${links})
    [ -n "${exports_of[${name}]+x}" ] || exports_of[${name}]=$(names ${exports})
  fi
done < "${graph}"

status=0
fail() { echo "$*"; status=1; }

# The modules whose headers a target may see: those it links, and what they
# export, and so on.
reachable() {
  local -A seen=()
  local todo=($1) next
  while [ ${#todo[@]} -gt 0 ]; do
    next=${todo[0]}; todo=("${todo[@]:1}")
    [ -z "${seen[${next}]+x}" ] || continue
    seen[${next}]=1
    todo+=(${exports_of[${next}]:-})
  done
  echo "${!seen[@]}"
}

# Every link points down.
for name in "${providers[@]}" "${contexts[@]}"; do
  [ -n "${layer[${name}]+x}" ] || fail "${name} has no layer: give it one"
done
for context in "${contexts[@]}"; do
  for link in ${links_of[${context}]}; do
    [ -n "${layer[${link}]+x}" ] || continue
    if [ "${layer[${link}]}" -ge "${layer[${context}]:-0}" ]; then
      fail "${context} links ${link}, which is not beneath it"
    fi
  done
done

# One probe a header and a target: "EXPECTED CONTEXT MODULE HEADER FLAGS...".
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
probes=0
for context in "${contexts[@]}"; do
  seen=" $(reachable "${links_of[${context}]}") "
  flags=""
  for dir in ${includes_of[${context}]}; do flags+=" -I${dir}"; done
  for module in "${providers[@]}"; do
    [ "${module}" != "${context}" ] || continue
    expected=hidden
    [[ "${seen}" == *" ${module} "* ]] && expected=seen
    for dir in ${dirs_of[${module}]}; do
      for header in "${dir}"/*.h; do
        [ -e "${header}" ] || continue
        echo "${expected} ${context} ${module} $(basename "${header}")${flags}"
        probes=$((probes + 1))
      done
    done
  done
done > "${work}/probes"

# Compiles each probe; writes a line for each one that goes against its
# expectation.
probe() {
  local expected=$1 context=$2 module=$3 header=$4
  shift 4
  local got=hidden
  if printf '#include "%s"\n' "${header}" |
      "${cxx}" -std=c++20 -fsyntax-only -x c++ "$@" - 2>/dev/null; then
    got=seen
  fi
  if [ "${got}" != "${expected}" ]; then
    if [ "${expected}" = seen ]; then
      echo "${context} links ${module} but cannot include ${header}"
    else
      echo "${context} can include ${header} of ${module}, which it does not link"
    fi
  fi
}
export -f probe
export cxx
xargs -P "$(nproc)" -L 1 bash -c 'probe "$@"' probe < "${work}/probes" > "${work}/faults"
if [ -s "${work}/faults" ]; then
  sort "${work}/faults"; status=1
fi
if [ "$(wc -l < "${work}/probes")" -lt 50 ]; then
  fail "only $(wc -l < "${work}/probes") probes: the graph file is not the build's"
fi
[ "${status}" = 0 ] && echo "$(wc -l < "${work}/probes") includes compile exactly where the build links"
exit "${status}"
