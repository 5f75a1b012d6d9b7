#!/usr/bin/env bash
# Installs what is missing, builds everything in Release and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
if [ -x build/release/apps/algodemo/algodemo ]; then
  exec build/release/apps/algodemo/algodemo "$@"
fi
echo "Built in build/release:"
find build/release -type f \( -name '*.a' -o -name '*.so' -o -perm -u+x \) \
  ! -path '*/CMakeFiles/*' ! -name '*.sh' ! -name 'CMake*' | sort | sed 's|^build/release/|  |'
