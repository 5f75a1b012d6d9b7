#!/usr/bin/env bash
# The real algodemo binary as a user starts it, under its own virtual X server and with a
# fresh HOME: its window appears by its title, Alt+F then X ends it with status 0, and
# the help pane's flag is in the settings file afterwards. Driven with xdotool.
#   exit_through_menu.sh ALGODEMO
set -u
program=$1
for tool in Xvfb xauth xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
home=$(mktemp -d "${TMPDIR:-/tmp}/algodemo-exit.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" GDK_BACKEND=x11 NO_AT_BRIDGE=1
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

cat >"$home/drive.sh" <<'DRIVE'
set -u
program=$1
"$program" >"$HOME/program.log" 2>&1 &
pid=$!
title="Orbiscan 2.1 Technology Algorithm Demo"
window=$(timeout 30 xdotool search --sync --name "^${title}\$" | head -n 1)
if [ -z "$window" ]; then
  echo "no window titled \"$title\" appeared"
  kill "$pid" 2>/dev/null
  exit 1
fi
echo "window $window: $(xdotool getwindowname "$window")"
# No window manager runs here: the keys go to the window under the pointer.
xdotool mousemove --window "$window" 450 300
sleep 1
xdotool key alt+f
sleep 1
xdotool key x
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end after Alt+F, X"
  kill "$pid"
  exit 1
fi
wait "$pid"
status=$?
echo "exit status $status"
exit "$status"
DRIVE

"$(dirname "$0")/../../../testing/gui/with-xvfb.sh" 1280x1024x24 bash "$home/drive.sh" "$program"
status=$?
[ "$status" -eq 0 ] || { cat "$home/program.log" 2>/dev/null; exit 1; }
settings=$(find "$home" -name '*.cfg' | head -n 1)
if ! grep -q '^ShowHowToHelp=1' "$settings" 2>/dev/null; then
  echo "ShowHowToHelp was not written to ${settings:-the settings file}"
  exit 1
fi
echo "ShowHowToHelp written to $settings"
