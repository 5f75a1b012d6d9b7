#!/usr/bin/env bash
# A program started as a user starts it must write no GTK, GDK or GLib critical line to
# stderr: its window is found by its title, looked at, and the program is then stopped
# by its process id. Under openbox (started on this display and stopped by its process
# id) the window is also taken to 1 x 1 pixels, which the window manager holds at the
# window's minimum size. Without a window manager nothing holds it there: X gives the
# window 1 x 1 and GTK lays out the menu bar in a pixel, which it reports itself.
#   starts-clean.sh bare|openbox PROGRAM TITLE SCREENSHOT_PREFIX    (under a virtual X server)
set -u
mode=$1 program=$2 title=$3 shots=$4
for tool in xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
if [ "$mode" = openbox ] && ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is not installed: skipped"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/starts-clean.XXXXXX")
pid= wm=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null; fi
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
mkdir -p "$(dirname "$shots")"

if [ "$mode" = openbox ]; then
  # openbox runs its start-up command once it manages the screen.
  openbox --startup "touch '$work/wm-ready'" >"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 1 50); do
    [ -e "$work/wm-ready" ] && break
    sleep 0.1
  done
  [ -e "$work/wm-ready" ] || fail "openbox did not come up"
fi

export HOME="$work/home"
mkdir -p "$HOME"
(cd "$work" && exec "$program") >"$work/stdout.txt" 2>"$work/stderr.txt" &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n 1)
[ -n "$window" ] || fail "no window titled \"$title\" appeared"
# Time for the first layouts, paints and idle handlers after the window is on screen.
sleep 2
import -window root "$shots-start.png"
if [ "$mode" = openbox ]; then
  before=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
  xdotool windowsize "$window" 1 1
  # The window manager answers the request in its own time (a window already at its
  # minimum size keeps it); GTK lays the window out once the new size reaches it.
  for _ in $(seq 1 30); do
    [ "$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')" != "$before" ] && break
    sleep 0.1
  done
  sleep 1
  echo "taken to 1 x 1, the window is $(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')"
  import -window root "$shots-1x1.png"
fi
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$work/stderr.txt")"

criticals=$(grep -e '-CRITICAL' "$work/stderr.txt")
[ -z "$criticals" ] || fail "critical lines on stderr:
$criticals"
echo "$(basename "$program") started${wm:+ under openbox} with no critical line; screenshots $shots-*.png"
