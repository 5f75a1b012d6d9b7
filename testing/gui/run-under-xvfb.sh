#!/usr/bin/env bash
# Runs one GUI test runner under its own virtual X server, with HOME in a fresh
# temporary folder so that nothing the windows or the settings code write reaches
# the real home. Exit status 77 (a skip for CTest) when there is no Xvfb.
set -u
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xauth >/dev/null 2>&1; then
  echo "Xvfb or xauth is not installed: GUI tests skipped"
  exit 77
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-gui-home.XXXXXX")
export HOME="$home"
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
# GTK's file dialog keeps its settings through GSettings, whose dconf store would need a
# D-Bus session: in memory they stay with the runner.
export GSETTINGS_BACKEND=memory
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
mkdir -p "${KESTREL_SCREENS:-screens}"
"$(dirname "$0")/with-xvfb.sh" 1600x1200x24 "$@"
status=$?
rm -rf "$home"
exit $status
