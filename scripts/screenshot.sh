#!/usr/bin/env bash
# Starts the given program on a virtual display, waits for its window and the page,
# saves a picture of the screen to the given path and stops the program cleanly.
# Usage: scripts/screenshot.sh <program> <output.png>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <program> <output.png>" >&2
  exit 2
fi
program=$1
output=$2
for tool in Xvfb dbus-daemon xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run make setup" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
bus_pid=
program_pid=
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -TERM "$program_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$program_pid" 2>/dev/null || true
  fi
  if [ -n "$bus_pid" ]; then kill -TERM "$bus_pid" 2>/dev/null || true; wait "$bus_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: Xvfb chooses a free display and writes its number once it is ready.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1440x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11

# A session bus of its own: on the user's bus a running Fokusari would take this
# start's window (a second start opens its window in the first program).
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
bus_pid=$!
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
[ -s "$work/bus" ] || { echo "dbus-daemon did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"

"$program" &
program_pid=$!

window=
for _ in $(seq 200); do
  window=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Fokusari' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || { echo "the program ended before showing its window" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "no window after 20 s" >&2; exit 1; }
# The page shows its loading overlay for its first second; give it time to settle.
sleep 3

mkdir -p "$(dirname "$output")"
import -window root "$output"
echo "Screenshot saved to $output"

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || { echo "the program ended with status $status" >&2; exit 1; }
