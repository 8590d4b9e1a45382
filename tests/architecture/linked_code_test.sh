#!/usr/bin/env bash
# Each program links the code it calls and nothing above it: tamro-check and
# tamro-import read collections with the core modules but hold no run
# control, no selection and no presentation; tamro-render holds none of
# tamro's modules at all. tamro itself holds them all, which shows that the
# names looked for are the ones the compiler writes.
# Usage: linked_code_test.sh NM TAMRO TAMRO_CHECK TAMRO_RENDER TAMRO_IMPORT
set -uo pipefail
nm=$1 tamro=$2 check=$3 render=$4 import=$5

# The functions the program defines, one name a line, without arguments.
defined() { "${nm}" -C --defined-only "$1" | sed -n 's/^[0-9a-f]* [TtWw] \([^(]*\)(.*/\1/p' | sort -u; }

run_control='^(run|read_command_line|show_usage)$'
selection='^(select_record|next_record|step_record|next_shuffled_record|draw_random|draw_record|pick_record|seed_random)$'
presentation='^(show_section|write_section_heading|open_markup_file|finish_markup_file|write_console_section|write_markup_section)$'
settings='^(read_state|state_name|write_int_key|update_state)$'
records='^(fetch_record|read_record|start_reader|read_next_record)$'

status=0
# holds PROGRAM PATTERN WANT: whether PROGRAM defines a name of PATTERN.
holds() {
  local found
  found=$(defined "$1" | grep -E "$2" | paste -sd' ')
  if [ "$3" = yes ] && [ -z "${found}" ]; then
    echo "$(basename "$1") should hold $2 but holds none of it"; status=1
  elif [ "$3" = no ] && [ -n "${found}" ]; then
    echo "$(basename "$1") holds ${found}, which it never calls"; status=1
  fi
}

for pattern in "${run_control}" "${selection}" "${presentation}" "${records}"; do
  holds "${tamro}" "${pattern}" yes
done
for program in "${check}" "${import}"; do
  holds "${program}" "${records}" yes
  for pattern in "${run_control}" "${selection}" "${presentation}"; do
    holds "${program}" "${pattern}" no
  done
done
for pattern in "${run_control}" "${selection}" "${presentation}" "${settings}" "${records}"; do
  holds "${render}" "${pattern}" no
done
[ "${status}" = 0 ] && echo "every program holds only the modules it calls"
exit "${status}"
