#!/usr/bin/env bash
# Checks that every public function of the installed headers is documented: installs a
# build into a staging folder and runs Doxygen over its headers in two passes, the
# headers that a C compiler accepts on their own as C (docs/Doxyfile) and the C++ class
# and wx headers as C++ (docs/Doxyfile.cxx, which expands the class macros). Fails when
# a header has no file comment (Doxygen would pass over it in silence), when a function
# is not documented (a class either, in the C++ pass), and on any other Doxygen warning
# but undocumented macros, types, enumerations and fields (and C records).
# Usage: scripts/check-docs.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

work=$(mktemp -d /tmp/kestrel-docs.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/stage" >/dev/null
include="$work/stage/include/kestrelon"

status=0
c_headers=()
cxx_headers=()
for header in "$include"/*.h; do
  if ! grep -q '@file' "$header"; then
    echo "check-docs: $(basename "$header") does not open with a @file comment"
    status=1
  fi
  if cc -std=c11 -fsyntax-only -x c -I"$include" "$header" 2>/dev/null; then
    c_headers+=("$header")
  elif grep -q 'K_EXTERN_C_BEGIN' "$header"; then
    # A header with a C interface that C cannot read would drop out of the C pass.
    echo "check-docs: $(basename "$header") declares a C interface but does not compile as C"
    status=1
  else
    cxx_headers+=("$header")
  fi
done
[ ${#c_headers[@]} -gt 0 ] || { echo "check-docs: no C headers installed"; exit 1; }
[ ${#cxx_headers[@]} -gt 0 ] || { echo "check-docs: no C++ headers installed"; exit 1; }

# run_pass <name> <Doxyfile> <allowed warnings (regex)> <headers...>
run_pass() {
  local name=$1 doxyfile=$2 allowed=$3
  shift 3
  mkdir -p "$work/$name"
  # The C++ settings include the C ones by a name relative to the working folder.
  (cd "$here/docs" && KESTREL_DOC_INPUT="$*" KESTREL_DOC_OUTPUT="$work/$name" doxygen "$doxyfile")
  local failures
  failures=$(sed -e "s|$include/||" "$work/$name/warnings.log" | grep 'warning:' | grep -Ev "$allowed" || true)
  if [ -n "$failures" ]; then
    echo "$failures"
    echo "check-docs: $(echo "$failures" | wc -l) Doxygen warnings in the installed $name headers"
    status=1
  else
    echo "check-docs: every function of the $# installed $name headers is documented"
  fi
}

# Undocumented macros, typedefs, enumerations, variables (struct fields included) may
# stand; in C so may records, while a C++ class must say what it is for.
members='Member .* \((macro definition|typedef|variable|enumeration|enumvalue)\) of .* is not documented'
run_pass C Doxyfile "($members|Compound .* is not documented)" "${c_headers[@]}"
run_pass C++ Doxyfile.cxx "$members" "${cxx_headers[@]}"
exit $status
