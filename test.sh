#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: once in a normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/stage-times.sh
# The test runners' precompiled headers stay cacheable where ccache is installed, and
# ccache takes the headers a file uses from the compiler's own dependency list instead
# of running the preprocessor once more: a cold cache then costs little.
export CCACHE_SLOPPINESS="pch_defines,time_macros" CCACHE_DEPEND=true
stage "dependencies"
scripts/install-deps.sh
jobs=$(nproc)
root=$PWD

# Both trees keep line tables only (-g1): enough for every backtrace and sanitizer
# report, at less cost than full debug information.
stage "normal build"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build/test -j"$jobs"

stage "sanitizer build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" >/dev/null
cmake --build build/asan -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"

status=0
echo "== tests (sanitizers)"
stage "tests (sanitizers)"
ctest --test-dir build/asan --output-on-failure -j"$jobs" --timeout 600 || status=1
echo "== tests"
stage "tests"
ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 600 || status=1

# The installed toolkit, used from outside the tree through its CMake package and pkg-config.
echo "== installed toolkit"
stage "installed toolkit"
scripts/check-installed.sh build/test || status=1

# Every public function of the installed C and C++ headers documented (Doxygen).
echo "== public header documentation"
scripts/check-docs.sh build/test || status=1

# The capture threads under ThreadSanitizer: only the programs' capture tests, which
# must be clean (GTK's own helper threads are suppressed in scripts/tsan.supp), and
# the video library's readers on several threads at once (FFmpeg's own decoder
# threads suppressed likewise).
echo "== capture tests (thread sanitizer)"
stage "capture tests (thread sanitizer)"
# -O1, as ThreadSanitizer advises: quicker to build than -O2, and still fast enough to run;
# line tables only, as in the two trees above, are all its reports need.
tsan="-fsanitize=thread -O1"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DKESTREL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
  -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="$tsan" \
  -DCMAKE_MODULE_LINKER_FLAGS="$tsan" >/dev/null
cmake --build build/tsan -j"$jobs" --target litesample_tests VcdLitesampleTest algodemo_tests VcdAlgodemoTest video_tests
tsan_options="suppressions=$PWD/scripts/tsan.supp"
# The video runner holds all of the library's tests: only the one with readers on
# several threads runs here, and one damaged MPEG-TS file whose count runs two more
# (one reading its packets ahead, one counting its clean rest).
(cd build/tsan/video && TSAN_OPTIONS="$tsan_options" LC_ALL=C.UTF-8 TZ=UTC \
  ./video_tests --gtest_filter='ReaderThreads.*:Files/ReaderDamagedSeek.*/ts_two_bursts') || status=1
# litesample's whole-program walks (which the two trees above run) are left out here:
# under the thread sanitizer each takes minutes, and the capture hand-over they use is
# what the runner's other tests drive.
(cd build/tsan/apps/litesample &&
  TSAN_OPTIONS="$tsan_options" KESTREL_SCREENS="$root/build/tsan/screens" LC_ALL=C.UTF-8 TZ=UTC \
  KESTREL_TEST_DATA="${KESTREL_TEST_DATA:-$root/../shared/data}" \
  "$root/testing/gui/run-under-xvfb.sh" ./litesample_tests --gtest_filter='-WizardProgram*') || status=1
# algodemo's runner holds all of its tests: only the capture ones run here.
TSAN_OPTIONS="$tsan_options" KESTREL_SCREENS="$PWD/build/tsan/screens" LC_ALL=C.UTF-8 TZ=UTC \
  testing/gui/run-under-xvfb.sh build/tsan/apps/algodemo/algodemo_tests --gtest_filter='CaptureThread.*:Capture.*' \
  || status=1

# The clang++ 14 build of the libraries and drivers, instrumented for libFuzzer under
# the sanitizers, with the fuzz targets of every loader, which run a few seconds each.
# The tests and the programs are built (and the tests run) by the two builds above.
echo "== clang build and fuzzing"
stage "clang build"
# -O1 with line tables only, as fuzzing builds usually are: findings still name their lines.
fuzz_flags="-O1 -gline-tables-only -DNDEBUG"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_FUZZ=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$fuzz_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$fuzz_flags" \
  -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF >/dev/null
fuzz_targets=(fuzz_seeds)
for name in bmp png tiff jpeg jpeg2000 wsq ihead shape colour_model model; do fuzz_targets+=("fuzz_$name"); done
cmake --build build/fuzz -j"$jobs" --target kestrel_gui VcdPixord VcdCisco VcdV4l VcdProsilica "${fuzz_targets[@]}"
stage "fuzzing"
scripts/fuzz-targets.sh build/fuzz "${KESTREL_FUZZ_SECONDS:-5}" || status=1
stage ""
# The GUI tests leave screenshots of the windows they drove, for a person to look at.
shots=$(ls build/*/screens/*.png 2>/dev/null || true)
if [ -n "$shots" ]; then
  echo "== screenshots"
  echo "$shots"
fi
print_stage_times
exit $status
