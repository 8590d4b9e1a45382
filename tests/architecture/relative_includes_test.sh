#!/usr/bin/env bash
# No file of a module reaches another module's files by a relative name
# ("../../settings/include/settings.h"): it would compile wherever the files
# stand, whatever the module links, and so pass by the include folders that
# architecture.includes holds to the graph. A module is a folder of src/ or
# of programs/; a name with ".." may only lead back into its own module.
# Usage: relative_includes_test.sh SOURCE_DIR
set -uo pipefail
root=$(realpath "$1")

# The module that path lies in: "src/NAME" or "programs/NAME", else empty.
module_of() {
  local relative=${1#"${root}"/}
  case "${relative}" in
    src/*/* | programs/*/*) echo "${relative%%/*}/$(cut -d/ -f2 <<<"${relative}")" ;;
  esac
}

status=0 files=0
while IFS= read -r -d '' file; do
  files=$((files + 1))
  own=$(module_of "${file}")
  while IFS= read -r name; do
    target=$(realpath -m "$(dirname "${file}")/${name}")
    if [ "$(module_of "${target}")" != "${own}" ]; then
      echo "${file#"${root}"/}: #include \"${name}\" reaches outside ${own}"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\.\.[^">]*\)[">].*/\1/p' "${file}")
done < <(find "${root}/src" "${root}/programs" -type f \
           \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print0)
[ "${files}" -gt 20 ] || { echo "only ${files} files under ${root}"; exit 1; }
[ "${status}" = 0 ] && echo "${files} files: no include reaches another module by a relative name"
exit "${status}"
