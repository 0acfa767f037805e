#!/usr/bin/env bash
# Runs the keyboard test of the built program under a real X server with a
# window manager. Exits 77 (skipped) when Xvfb, openbox or xdotool is
# missing.
set -u
test_binary=$1
for tool in Xvfb openbox xprop xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (the set-up script installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
. "$(dirname "$0")/XServer.sh"
trap 'stop_x_server; rm -rf "$work"' EXIT
start_x_server "$work" || exit 1
start_window_manager "$work" || exit 1
"$test_binary"
