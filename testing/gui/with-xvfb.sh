#!/usr/bin/env bash
# Runs a command under a virtual X server of its own, and returns its exit status
# (1 when the server did not start):
#   with-xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
# The server chooses a free display itself (-displayfd) and names it once it accepts
# connections. `xvfb-run -a` guessed the number from the lock files in /tmp, so two
# runners starting at once could both take the same one, and the one that lost
# reached the other's server without its cookie ("Authorization required").
set -u
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-xvfb.XXXXXX")
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT

# The server takes every cookie of its -auth file, whatever display an entry names;
# the client's entry, for the display the server chose, is written once it is known.
cookie=$(mcookie)
touch "$dir/server" "$dir/client" "$dir/display"
xauth -q -f "$dir/server" add :0 . "$cookie"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$dir/server" 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
# The number comes when the server is ready, or the server ends without one.
while kill -0 "$server" 2>/dev/null && ! grep -q '^[0-9][0-9]*$' "$dir/display"; do sleep 0.05; done
display=$(grep -m 1 '^[0-9][0-9]*$' "$dir/display")
if [ -z "$display" ]; then
  echo "Xvfb did not start:"
  cat "$dir/xvfb.log"
  exit 1
fi
xauth -q -f "$dir/client" add ":$display" . "$cookie"
DISPLAY=":$display" XAUTHORITY="$dir/client" "$@"
