#!/usr/bin/env bash
# Installs what is missing and builds everything in Release. With a display, opens the
# algorithm demonstration program. Without one, runs the demonstration: a driver program
# opens the program's real main window on a virtual X server, learns the box, recognises
# it in its scene and prints what it found (screenshots in build/release/demo/); then the
# engine example does the same through the flat functions alone.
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
  HOME="$home" KESTREL_TEST_DATA="${KESTREL_TEST_DATA:-$PWD/../shared/data}" GDK_BACKEND=x11 NO_AT_BRIDGE=1 testing/gui/with-xvfb.sh 1280x1024x24 \
    build/release/apps/litesample/demo/litesample_demo "$screens" || status=$?
  exit $status
fi
if [ -n "${DISPLAY:-}" ]; then
  exec build/release/apps/algodemo/algodemo "$@"
fi

data="${KESTREL_TEST_DATA:-../shared/data}"
echo "== algodemo on a virtual display (screenshots in build/release/demo/)"
status=0
GDK_BACKEND=x11 NO_AT_BRIDGE=1 testing/gui/with-xvfb.sh 1280x1024x24 \
  build/release/apps/algodemo/algodemo_demo "$data" build/release/demo || status=$?
ls build/release/demo/*.png 2>/dev/null | sed 's/^/screenshot /' || true

# The engine example finds the box in its scene (or a generated object in a generated
# scene when the test pictures are absent).
echo "== engine example"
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
exit "$status"
