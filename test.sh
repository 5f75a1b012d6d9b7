#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: once in a normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j"$jobs"

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"

status=0
echo "== tests (sanitizers)"
ctest --test-dir build/asan --output-on-failure -j"$jobs" --timeout 600 || status=1
echo "== tests"
ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 600 || status=1

# The installed toolkit, used from outside the tree through its CMake package and pkg-config.
echo "== installed toolkit"
scripts/check-installed.sh build/test || status=1

# The clang++ 14 build of every target (libraries, drivers, GUI, programs, tests and
# benchmarks), instrumented for libFuzzer under the sanitizers. Its tests are built but
# not run (the two builds above run them); every loader's fuzz target runs a few seconds.
echo "== clang build and fuzzing"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$jobs"
scripts/fuzz-targets.sh build/fuzz "${KESTREL_FUZZ_SECONDS:-5}" || status=1
# The GUI tests leave screenshots of the windows they drove, for a person to look at.
shots=$(ls build/*/screens/*.png 2>/dev/null || true)
if [ -n "$shots" ]; then
  echo "== screenshots"
  echo "$shots"
fi
exit $status
