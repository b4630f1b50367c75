#!/usr/bin/env bash
# Starts the program. Without a display it runs it on a virtual one for a few
# seconds and saves a screenshot to build/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/default/host/fokusari
if [ ! -x "$bin" ]; then
  echo "The program is not built: $bin is missing (make build builds it)." >&2
  exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin"
fi
echo "No display: starting Fokusari on a virtual display."
exec scripts/screenshot.sh "$bin" build/screenshot.png
