#!/usr/bin/env bash
# Runs every reader's fuzz target for a bounded time, seeded from the test data.
# Usage: scripts/fuzz-readers.sh <clang build folder> [seconds per target]
set -euo pipefail
build=$1
seconds=${2:-5}
data=${KESTREL_TEST_DATA:-$(cd "$(dirname "$0")/../.." && pwd)/shared/data}
declare -A patterns=([bmp]="*.bmp" [png]="*.png" [tiff]="*.tif *.tiff" [jpeg]="*.jpg *.jpeg *.jpl"
                     [jpeg2000]="*.jp2 *.j2k" [wsq]="*.wsq" [ihead]="*.ihead *.ihd")
status=0
for name in bmp png tiff jpeg jpeg2000 wsq ihead; do
  target="$build/images/formats/fuzz/fuzz_$name"
  [ -x "$target" ] || { echo "fuzz_$name: not built"; status=1; continue; }
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  # Small seeds only: the run is short and large inputs slow every mutation.
  for p in ${patterns[$name]}; do
    find "$data" -maxdepth 2 -iname "$p" -size -64k -exec cp -n {} "$corpus/" \; 2>/dev/null || true
  done
  echo "== fuzz_$name ($seconds s)"
  if ! ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1" \
       "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 \
       -artifact_prefix="$build/fuzz-corpus/$name-" "$corpus" >"$build/fuzz-corpus/$name.log" 2>&1; then
    echo "fuzz_$name found a fault; see $build/fuzz-corpus/$name.log"
    tail -30 "$build/fuzz-corpus/$name.log"
    status=1
  fi
done
exit $status
