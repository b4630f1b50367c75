#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a configured build folder, unpacks it into a scratch root
# and checks what a person installing it gets: the package's name, version and run-time
# dependencies, exactly the expected files, and (when the program is part of the build)
# that the unpacked program starts on a virtual display and shows its window.
# Usage: check-package.sh <build-dir> <1 if the program is packaged, else 0>
set -euo pipefail
build_dir=$1
with_program=$2
app_id=com.fokusari.dev
title='Fokusari | by Kelvane'

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. Build the package.
if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# 2. Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = fokusari ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0 ] || fail "version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
required=(libwebkit2gtk-4.1-0 libgl1-mesa-dri gstreamer1.0-plugins-good gstreamer1.0-libav)
# With the program inside, dpkg-shlibdeps adds the linked libraries: libc6 at least.
[ "$with_program" = 1 ] && required+=(libc6)
for dep in "${required[@]}"; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "missing dependency $dep"
done

# 3. Exactly the expected files, nothing from the tests or the automation build.
dpkg-deb -x "$deb" "$work/root"
expected=(
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  "usr/share/doc/fokusari/copyright"
)
for size in 16 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
[ "$with_program" = 1 ] && expected+=(usr/bin/fokusari)
diff -u <(printf '%s\n' "${expected[@]}" | sort) \
  <(cd "$work/root" && find . ! -type d | sed 's|^\./||' | sort) ||
  fail "the package's files differ from the expected list (- expected, + packaged)"
echo "files: ${#expected[@]}, as expected"

[ "$with_program" = 1 ] || { echo "no program in this build: start not checked"; exit 0; }

# 4. The desktop entry starts the packaged program, which shows its window.
grep -qx 'Exec=fokusari' "$work/root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry's Exec is not the packaged program"
[ -x "$work/root/usr/bin/fokusari" ] || fail "usr/bin/fokusari is not executable"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

# A private session bus, so that nothing of the machine's session is touched.
dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
[ -s "$work/bus" ] || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
"$work/root/usr/bin/fokusari" >"$work/program.log" 2>&1 &
program=$!
pids+=($program)
window=
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name "^${title//|/\\|}\$" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  cat "$work/program.log" >&2
  fail "no window titled '$title' within 60 s"
fi
echo "window $window shown: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
[ -d "$XDG_DATA_HOME/$app_id" ] || fail "the data folder $app_id was not created"

# SIGTERM ends the program through its normal path, with status 0.
kill -TERM "$program"
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || { cat "$work/program.log" >&2; fail "exit status $status after SIGTERM"; }
echo "ok"
