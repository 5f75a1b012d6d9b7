#!/usr/bin/env bash
# Installs what is missing, builds everything in Release and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKESTREL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
# ./run.sh litesample: the wizard on this display; without one, its demonstration on the
# test camera under a virtual X server, with a screenshot of every page it reaches.
if [ "${1:-}" = litesample ]; then
  shift
  if [ -n "${DISPLAY:-}" ]; then
    exec build/release/bin/litesample "$@"
  fi
  screens="$PWD/build/release/demo"
  home="$(mktemp -d)"
  trap 'rm -rf "$home"' EXIT
  status=0
  # The test camera's hand holds box.png from the test data.
  HOME="$home" KESTREL_TEST_DATA="${KESTREL_TEST_DATA:-$PWD/../shared/data}" GDK_BACKEND=x11 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/release/apps/litesample/demo/litesample_demo "$screens" || status=$?
  exit $status
fi
if [ -x build/release/apps/algodemo/algodemo ]; then
  exec build/release/apps/algodemo/algodemo "$@"
fi
# Until a program takes over: the engine example finds the box in its scene (or
# a generated object in a generated scene when the test pictures are absent).
data="${KESTREL_TEST_DATA:-../shared/data}"
if [ -f "$data/box.png" ] && [ -f "$data/box_in_scene.png" ]; then
  model="$data/box.png" scene="$data/box_in_scene.png"
else
  pair="$(mktemp -d)"
  trap 'rm -rf "$pair"' EXIT
  model="$pair/model.png" scene="$pair/scene.png"
  build/release/engine/engine_example_pair "$model" "$scene"
fi
echo "engine_example $model $scene"
build/release/engine/engine_example "$model" "$scene"
