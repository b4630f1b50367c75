#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by check-package.sh inside tests/desktop/desktop.py: starts the unpacked program,
# waits for its window, and ends it with SIGTERM, which must give status 0.
# Usage: start-packaged.sh <program> <window title> <log file>
set -euo pipefail
program_path=$1
title=$2
log=$3

"$program_path" >"$log" 2>&1 &
program=$!
trap 'kill -KILL "$program" 2>/dev/null || true' EXIT

window=
for _ in $(seq 600); do
  # xdotool says nothing and exits with 1 when no window matches; anything else is a failure.
  status=0
  window=$(xdotool search --onlyvisible --name "^${title//|/\\|}\$" 2>"$log.search") || status=$?
  if [ "$status" -ne 0 ] && { [ "$status" -ne 1 ] || [ -s "$log.search" ]; }; then
    echo "xdotool search failed: $(cat "$log.search")" >&2
    exit 1
  fi
  window=$(head -n1 <<<"$window")
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  cat "$log" >&2
  echo "no window titled '$title' within 60 s" >&2
  exit 1
fi
echo "window $window shown: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"

# SIGTERM ends the program through its normal path, with status 0.
kill -TERM "$program"
status=0
wait "$program" || status=$?
trap - EXIT
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "exit status $status after SIGTERM" >&2
  exit 1
fi
