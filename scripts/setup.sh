#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test, skipping
# those already installed. Node modules are installed by the build (npm ci).
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  libwebkit2gtk-4.1-dev libbrotli-dev libsqlite3-dev libgtest-dev libgmock-dev nlohmann-json3-dev
  nodejs npm
  # run: WebKit aborts at start without a GL driver; the clips need these GStreamer plugins
  libgl1-mesa-dri gstreamer1.0-plugins-good gstreamer1.0-libav
  # the sound tests: a private sound server with a null sink, and parec to record it
  pulseaudio pulseaudio-utils
  # the sound clips (scripts/make-sounds.sh) and the sound tests' own files
  ffmpeg
  # tests and `make run` without a display
  xvfb xauth webkit2gtk-driver dbus-daemon openbox xdotool x11-utils imagemagick
  python3 python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 fonts-dejavu-core
  # the Wayland lane (a headless compositor) and the accessibility lane (the AT-SPI
  # registry and its bridge for GTK, read as a screen reader does)
  weston at-spi2-core libatk-bridge2.0-0 python3-pyatspi
  # validators of the desktop entry and the AppStream metadata; msgfmt and xgettext
  # (translations), and the locale data the tests of "System language" need
  desktop-file-utils appstream gettext locales
  # the panel item (loaded at run time when present; the program runs without it)
  libayatana-appindicator3-1
  # the desktop portal, pointed at a stand-in backend in the global shortcuts test
  xdg-desktop-portal
  # formatting check of the C++ sources
  clang-format
  # rebuilds reuse compiled objects (the build picks it up when present)
  ccache
  # fuzzing (fuzz/run.sh): libFuzzer; clang 16 is the first that compiles std::expected
  clang-16 libclang-rt-16-dev
  # task list sync: iCalendar, HTTP/WebDAV, XML, the desktop's password store; a CalDAV
  # server for its tests
  libical-dev libsoup-3.0-dev libxml2-dev libsecret-1-dev radicale
  # the bench variant that plays the clips in the host (bench/performance/host_sound.cpp)
  libgstreamer1.0-dev gstreamer1.0-plugins-base
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

# A machine that already has Node.js from elsewhere keeps it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" = nodejs || "$p" = npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The end-to-end test of "System language" starts the program under LANG=de_DE.UTF-8.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf8'; then
  echo "Generating the locale de_DE.UTF-8"
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
