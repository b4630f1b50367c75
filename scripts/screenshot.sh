#!/usr/bin/env bash
# Starts the given program on a virtual display (tests/desktop/desktop.py), waits for
# its window and the page, saves a picture of the screen to the given path and stops
# the program cleanly.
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

# On a private desktop of its own (display and session bus): on the user's bus a
# running Fokusari would take this start's window (a second start opens its window in
# the first program).
if [ -z "${FOKUSARI_SCREENSHOT_DESKTOP:-}" ]; then
  exec /usr/bin/python3 "$(dirname "$0")/../tests/desktop/desktop.py" run --screen 1440x1000x24 -- \
    env FOKUSARI_SCREENSHOT_DESKTOP=1 "$0" "$@"
fi

program_pid=
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -TERM "$program_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$program_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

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
