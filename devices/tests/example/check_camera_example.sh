#!/usr/bin/env bash
# Runs the camera example against the test driver in the Vcd/ beside it: the listing,
# then a capture of five frames whose last one is saved as PNG and read back with
# ImageMagick. The test driver's pixel (x, y) is (x, y, 0) in red, green and blue, but
# for the frame's number in the blue byte of pixel (0, 0).
#   check_camera_example.sh EXAMPLE
set -uo pipefail
example="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
export KESTREL_TEST_DRIVER_CONFIG="$dir/camera.conf"
printf 'camera Desk\nformat 64 48 30\ncurrent 64 48 30\nframe 64 48\n%s\n' \
  "entry StartCapturing 0
entry StopCapturing 0
entry GetFrame 0" >"$KESTREL_TEST_DRIVER_CONFIG"

fail() { echo "camera example: $*"; exit 1; }

listing="$("$example")" || fail "the listing failed: $listing"
echo "$listing"
expected=$'cameras=1\ncamera 0: [0] Desk\n  format 64x48 @ 30.00 fps'
[ "$listing" = "$expected" ] || fail "expected the listing '$expected'"

capture="$("$example" 0 5 "$dir/last.png")" || fail "the capture failed: $capture"
echo "$capture"
grep -qx 'frame 5: 64x48' <<<"$capture" || fail "no fifth 64x48 frame"
command -v convert >/dev/null || { echo "ImageMagick's convert is missing"; exit 77; }
pixel() { convert "$dir/last.png" -format "%[pixel:p{$1}]" info:; }
[ "$(pixel 10,5)" = "srgb(10,5,0)" ] || fail "pixel (10, 5) is $(pixel 10,5), not red 10, green 5"
[ "$(pixel 0,0)" = "srgb(0,0,5)" ] || fail "pixel (0, 0) is $(pixel 0,0): the saved picture is not the fifth frame"
echo "camera example: five frames captured, the last saved as a 64 x 48 PNG"
