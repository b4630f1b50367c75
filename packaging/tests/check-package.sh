#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a configured build folder, unpacks it into a scratch root
# and checks what a person installing it gets: the package's name, version and run-time
# dependencies, exactly the expected files, and that the unpacked program starts on a
# virtual display and shows its window.
# Usage: check-package.sh <build-dir>
set -euo pipefail
build_dir=$1
app_id=com.fokusari.dev
title='Fokusari | by Kelvane'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
# dpkg-shlibdeps adds the program's linked libraries: libc6 at least.
required=(libwebkit2gtk-4.1-0 libgl1-mesa-dri gstreamer1.0-plugins-good gstreamer1.0-libav libc6)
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
  "usr/share/dbus-1/services/$app_id.service"
)
for size in 16 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
expected+=(usr/bin/fokusari)
diff -u <(printf '%s\n' "${expected[@]}" | sort) \
  <(cd "$work/root" && find . ! -type d | sed 's|^\./||' | sort) ||
  fail "the package's files differ from the expected list (- expected, + packaged)"
echo "files: ${#expected[@]}, as expected"

# The bus starts the packaged program by its absolute path.
grep -qx 'Exec=/usr/bin/fokusari' "$work/root/usr/share/dbus-1/services/$app_id.service" ||
  fail "the D-Bus service does not start the packaged program"

# 4. The desktop entry starts the packaged program, which shows its window.
grep -qx 'Exec=fokusari' "$work/root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry's Exec is not the packaged program"
[ -x "$work/root/usr/bin/fokusari" ] || fail "usr/bin/fokusari is not executable"

# On a private desktop (display and session bus of its own), so nothing of the
# machine's session is touched.
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
/usr/bin/python3 "$(dirname "$0")/../../tests/desktop/desktop.py" run --screen 1600x1200x24 -- \
  "$(dirname "$0")/start-packaged.sh" "$work/root/usr/bin/fokusari" "$title" "$work/program.log" ||
  fail "the packaged program did not start and end as it should"
[ -d "$XDG_DATA_HOME/$app_id" ] || fail "the data folder $app_id was not created"
echo "ok"
