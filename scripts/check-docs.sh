#!/usr/bin/env bash
# Checks that every public function of the installed C headers is documented: installs
# a build into a staging folder, takes the installed headers that a C compiler accepts
# on their own (the C++ class headers are not among them) and runs Doxygen
# (docs/Doxyfile) over them. Fails when a header has no file comment (Doxygen would pass
# over it in silence), when a function is not documented, and on any other Doxygen
# warning but undocumented macros, types and fields.
# Usage: scripts/check-docs.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

work=$(mktemp -d /tmp/kestrel-docs.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/stage" >/dev/null
include="$work/stage/include/kestrelon"

status=0
headers=()
for header in "$include"/*.h; do
  if ! cc -std=c11 -fsyntax-only -x c -I"$include" "$header" 2>/dev/null; then
    # A header with a C interface that C cannot read would drop out of the check.
    if grep -q 'K_EXTERN_C_BEGIN' "$header"; then
      echo "check-docs: $(basename "$header") declares a C interface but does not compile as C"
      status=1
    fi
    continue
  fi
  headers+=("$header")
  if ! grep -q '@file' "$header"; then
    echo "check-docs: $(basename "$header") does not open with a @file comment"
    status=1
  fi
done
[ ${#headers[@]} -gt 0 ] || { echo "check-docs: no C headers installed"; exit 1; }

mkdir -p "$work/out"
KESTREL_DOC_INPUT="${headers[*]}" KESTREL_DOC_OUTPUT="$work/out" doxygen "$here/docs/Doxyfile"
# Undocumented macros, typedefs, enumerations, struct fields and records may stand.
failures=$(sed -e "s|$include/||" "$work/out/warnings.log" | grep 'warning:' |
  grep -Ev '(Member .* \((macro definition|typedef|variable|enumeration|enumvalue)\) of .*|Compound .*) is not documented' ||
  true)
if [ -n "$failures" ]; then
  echo "$failures"
  echo "check-docs: $(echo "$failures" | wc -l) Doxygen warnings in the installed C headers"
  status=1
else
  echo "check-docs: every function of the ${#headers[@]} installed C headers is documented"
fi
exit $status
