#!/usr/bin/env bash
# Runs the example and expects model 1 among its results.
#   check_example.sh EXAMPLE PAIR_TOOL DATA_DIR box|generated
# box: the box pictures of the test data (exit 77, skipped, when they are absent);
# generated: a pair written by the pair tool into a temporary folder.
set -uo pipefail
example="$1" pair_tool="$2" data="${KESTREL_TEST_DATA:-$3}" mode="$4"
if [ "$mode" = box ]; then
  if [ ! -f "$data/box.png" ] || [ ! -f "$data/box_in_scene.png" ]; then
    echo "box.png or box_in_scene.png not in $data"
    exit 77
  fi
  model="$data/box.png" scene="$data/box_in_scene.png"
else
  dir="$(mktemp -d)"
  trap 'rm -rf "$dir"' EXIT
  model="$dir/model.png" scene="$dir/scene.png"
  "$pair_tool" "$model" "$scene" || exit 1
fi
output="$("$example" "$model" "$scene")" || { echo "$output"; exit 1; }
echo "$output"
grep -q '^result model=1 ' <<<"$output" || { echo "model 1 was not found"; exit 1; }
grep -q '^results=[1-9]' <<<"$output"
