#!/usr/bin/env bash
# The shipped program started and ended as a person would, from outside: a copy of the
# binary with no Vcd/ folder beside it (so no driver plug-ins), a fresh HOME, the window
# found by its title, Cancel on the welcome page (Alt+C) and Yes to the exit question.
# The settings file it finds holds a line without a key, which must be passed over
# without an assertion and not written back. It must end with status 0 and leave its
# nine settings, the one it found among them, in the settings file.
#   program-under-xdotool.sh <litesample binary>      (under a virtual X server)
set -u
binary=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/litesample-run.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

cp "$binary" "$work/litesample"
export HOME="$work/home"
settings="$HOME/.Kestrelon/litesample/litesample.cfg"
mkdir -p -m 700 "$HOME/.Kestrelon/litesample"
printf '=novalue\nLearnHandFramesCount=12\n' > "$settings"
chmod 600 "$settings"
"$work/litesample" > "$work/output.txt" 2>&1 &
pid=$!

window=$(timeout 30 xdotool search --sync --name '^Orbiscan Technology Sample Lite$' | head -n 1)
[ -n "$window" ] || fail "no window titled \"Orbiscan Technology Sample Lite\" appeared"
# Only the wizard's window: no assertion or error dialog opened at the start.
windows=$(xdotool search --onlyvisible --name '.' | wc -l)
[ "$windows" -eq 1 ] || fail "$windows windows are open at the start: $(for w in $(xdotool search --onlyvisible --name '.'); do xdotool getwindowname "$w"; done | tr '\n' ' ')"
sleep 1
# No window manager runs: the keyboard goes where the input focus is set by hand.
xdotool windowfocus --sync "$window" key --clearmodifiers alt+c
question=$(timeout 10 xdotool search --sync --name '^Confirm exit$' | head -n 1)
[ -n "$question" ] || fail "Cancel did not ask \"Are you sure you want to exit ?\""
sleep 0.5
xdotool windowfocus --sync "$question" key --clearmodifiers alt+y

for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program was still running 10 s after Yes"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || { cat "$work/output.txt"; fail "the program ended with status $status"; }

[ -f "$settings" ] || fail "no settings file $settings"
grep -q '^=' "$settings" && fail "the line without a key was written back"
grep -q '^LearnHandFramesCount=12$' "$settings" || fail "the setting found at the start was not kept"
for key in UseTracking EnhanceMask UseAdaptiveSeparationAlgorithm UseImageCount RecognitionSimilarityThreshold \
           LearnHandFramesCount LearnObjectFramesCount LearnHandSeconds LearnObjectSeconds; do
  grep -q "^$key=" "$settings" || fail "the settings file lacks $key"
done
echo "litesample ran, closed on Yes with status 0 and saved $settings"
