#!/usr/bin/env bash
# Runs every fuzz target (the readers and the engine's blobs) for a bounded time, from
# the saved corpus (fuzz/corpus/<target>) and fresh seeds of the current layouts.
# Usage: scripts/fuzz-targets.sh <clang build folder> [seconds per target] [--save]
# An input that takes over 30 s (a hang, under the instrumentation) counts as a fault.
#   --save merges what reached new code into the saved corpus (inputs up to 4 KB, so
#   the committed corpus stays small); commit the new files with the change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=${2:-5}
save=${3:-}
targets="bmp png tiff jpeg jpeg2000 wsq ihead shape colour_model model"
seeds="$build/fuzz-corpus/seeds"
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds"
status=0
for name in $targets; do
  target="$build/fuzz/fuzz_$name"
  [ -x "$target" ] || { echo "fuzz_$name: not built"; status=1; continue; }
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  echo "== fuzz_$name ($seconds s)"
  if ! ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1" \
       "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 \
       -artifact_prefix="$build/fuzz-corpus/$name-" "$work" "$root/fuzz/corpus/$name" "$seeds/$name" \
       >"$build/fuzz-corpus/$name.log" 2>&1; then
    echo "fuzz_$name found a fault; see $build/fuzz-corpus/$name.log"
    tail -30 "$build/fuzz-corpus/$name.log"
    status=1
    continue
  fi
  if [ "$save" = "--save" ]; then
    mkdir -p "$root/fuzz/corpus/$name"
    ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1" \
      "$target" -merge=1 -max_len=4096 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      "$root/fuzz/corpus/$name" "$seeds/$name" "$work" >"$build/fuzz-corpus/$name.merge.log" 2>&1 || status=1
  fi
done
exit $status
