#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A private desktop for the tests and the benches: a display server, a session bus of
its own and the stand-in notification server (notification_server.py beside this file),
optionally a window manager. One implementation for every caller:

- Python imports it:  Desktop(root, window_manager=True) ... desktop.env(data_home) ... close()
- Anything else runs it as a child (the end-to-end harness does):
      desktop.py serve [--window-manager]
  prints one JSON line once everything is up:
      {"display": ":7", "bus": "unix:...", "runtimeDir": ..., "notificationsFile": ...,
       "env": {...the variables a program needs...}}
  then reads commands from standard input, one per line, answering "ok" or
  "error: <why>" on one line each:
      notifications start | notifications start never-answer | notifications start actions |
      notifications stop
      window-manager start | accessibility start | panel start | panel stop | portal start | sound start
  It stops everything when its standard input closes, or on SIGTERM/SIGINT. Every
  helper it starts dies with it (parent-death signal), however it ends.
- A shell script wraps a command in one:
      desktop.py run [--window-manager] -- <command> [args...]
  runs the command with the desktop's variables and exits with its status.

Nothing on the bus is started on demand (no service directories), so no real
notification daemon can answer in place of the stand-in. Notifications are recorded
in notificationsFile as JSON lines (see notification_server.py).

The display server is chosen from DISPLAY_SERVERS with --display: "xvfb" (the default)
or "weston", a headless Wayland compositor for the Wayland lane. Each is a class whose
start(desktop) returns the variables that point a program at it; the bus and the
notification server stay the same. "accessibility start" adds the accessibility bus
(AT-SPI) for programs started afterwards, as a screen reader's session has it.
"sound start" adds a sound server (sound_server.py) whose default output is a null sink,
for programs started afterwards; its monitor source records what they play.
"""
import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import sound_server

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child before exec: a helper never outlives the process that started it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def first_line(process, what, timeout=30):
    """The first line a child writes to its standard output; fails when it ends first."""
    result = {}

    def read():
        result["line"] = process.stdout.readline()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(timeout)
    line = result.get("line")
    if not line:
        status = process.poll()
        raise RuntimeError(f"{what} did not start" + (f" (status {status})" if status is not None else ""))
    return line.strip()


def stop_group(process, grace=5.0):
    """Asks a process group to end, then insists."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        pass


class Xvfb:
    """An X server in memory. -displayfd: it picks a free display and prints its number
    once it accepts clients; -noreset: without it the server resets whenever its last
    client leaves, and a program starting at that moment cannot open the display."""

    def __init__(self, screen="1920x1200x24"):
        self.screen = screen
        self.process = None

    def start(self, desktop):
        self.process = desktop.start_helper(
            ["Xvfb", "-displayfd", "1", "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"], env={}
        )
        display = ":" + first_line(self.process, "Xvfb")
        return {"DISPLAY": display, "GDK_BACKEND": "x11"}


class Weston:
    """A Wayland compositor in memory (headless backend) with the desktop shell of a
    Weston session, in place of an X server: programs get no X display to fall back
    on. It has no input devices, so GTK warns that the seat has no keyboard."""

    SOCKET = "wayland-fokusari"

    def __init__(self, screen="1920x1200x24"):
        self.width, self.height = screen.split("x")[:2]
        self.process = None

    def start(self, desktop):
        self.process = desktop.start_helper(
            ["weston", "--backend=headless-backend.so", f"--socket={self.SOCKET}", "--idle-time=0",
             f"--width={self.width}", f"--height={self.height}"],
            env={"XDG_RUNTIME_DIR": desktop.runtime_dir},
            output=subprocess.DEVNULL,
        )
        # The socket and its lock appear once it accepts clients.
        socket = os.path.join(desktop.runtime_dir, self.SOCKET)
        deadline = time.monotonic() + 30
        while not (os.path.exists(socket) and os.path.exists(socket + ".lock")):
            if self.process.poll() is not None:
                raise RuntimeError(f"weston ended at start (status {self.process.returncode})")
            if time.monotonic() > deadline:
                raise RuntimeError("weston did not start")
            time.sleep(0.05)
        return {"WAYLAND_DISPLAY": self.SOCKET, "GDK_BACKEND": "wayland"}


DISPLAY_SERVERS = {"xvfb": Xvfb, "weston": Weston}


class Desktop:
    def __init__(self, root=None, display="xvfb", window_manager=False, notifications=True, screen=None):
        self.root = tempfile.mkdtemp(prefix="fokusari-desktop-", dir=root)
        self.runtime_dir = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        self.notifications_file = os.path.join(self.root, "notifications.jsonl")
        self.helpers = []
        self.display_env = {}
        self.bus = ""
        self.notification_server = None
        self.window_manager = None
        self.accessibility_bus = None
        self.panel = None
        self.panel_file = os.path.join(self.root, "panel.jsonl")
        self.portal = None
        self.portal_file = os.path.join(self.root, "portal.jsonl")
        self.sound_server = None
        server = DISPLAY_SERVERS[display]
        self.display_server = server(screen) if screen else server()
        try:
            self.display_env = self.display_server.start(self)
            self._start_bus()
            if notifications:
                self.start_notifications()
            if window_manager:
                self.start_window_manager()
        except BaseException:
            # Nothing started here may outlive a failed start.
            self.close()
            raise

    @property
    def display(self):
        return self.display_env.get("DISPLAY", "")

    @property
    def display_process(self):
        return self.display_server.process

    def start_helper(self, command, env=None, output=subprocess.PIPE):
        """Starts a helper in its own process group; it dies with this process."""
        process = subprocess.Popen(
            command,
            env=self.env() if env is None else {**os.environ, **env},
            stdin=subprocess.DEVNULL,
            stdout=output,
            stderr=subprocess.DEVNULL,
            text=True,
            start_new_session=True,
            preexec_fn=_die_with_parent,
        )
        self.helpers.append(process)
        return process

    def _stop_helper(self, process):
        if process in self.helpers:
            self.helpers.remove(process)
        stop_group(process, 3)

    def _start_bus(self):
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG.format(dir=self.root))
        bus = self.start_helper(["dbus-daemon", "--nofork", "--print-address=1", f"--config-file={config}"], env={})
        self.bus = first_line(bus, "dbus-daemon")

    def env(self, data_home=None):
        """What a program started on this desktop needs; with a data home, its own
        data, cache and configuration folders under it."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", self.root),
            "LANG": "C.UTF-8",
            **self.display_env,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            # A sound client on this desktop never starts a server of its own.
            "PULSE_CLIENTCONFIG": sound_server.client_config(self.root),
        }
        if not self.accessibility_bus:
            # No accessibility bus on this desktop (yet): GTK would look for one at every start.
            env["NO_AT_BRIDGE"] = "1"
        if data_home:
            env.update(
                XDG_DATA_HOME=data_home,
                XDG_CACHE_HOME=os.path.join(data_home, ".cache"),
                XDG_CONFIG_HOME=os.path.join(data_home, ".config"),
            )
        return env

    def start_notifications(self, never_answer=False, actions=False):
        if self.notification_server:
            raise RuntimeError("the notification server is already running")
        command = [PYTHON, os.path.join(HERE, "notification_server.py"), self.notifications_file]
        if never_answer:
            command.append("--never-answer")
        if actions:
            command.append("--actions")
        self.notification_server = self.start_helper(command)
        if first_line(self.notification_server, "the notification server") != "ready":
            raise RuntimeError("the notification server did not get its name")

    def start_panel(self):
        """A stand-in panel that takes status items (status_notifier_watcher.py); the
        registrations go to panelFile as JSON lines."""
        if self.panel:
            raise RuntimeError("the panel is already running")
        command = [PYTHON, os.path.join(HERE, "status_notifier_watcher.py"), self.panel_file]
        self.panel = self.start_helper(command)
        if first_line(self.panel, "the panel") != "ready":
            raise RuntimeError("the panel did not get its name")

    def start_portal(self):
        """The real xdg-desktop-portal, pointed at a stand-in backend for global shortcuts
        (portal_backend.py); the shortcuts it binds go to portalFile as JSON lines."""
        if self.portal:
            raise RuntimeError("the portal is already running")
        from gi.repository import Gio, GLib

        portal_dir = os.path.join(self.root, "portals")
        backend = self.start_helper([PYTHON, os.path.join(HERE, "portal_backend.py"), portal_dir, self.portal_file])
        if first_line(backend, "the portal backend") != "ready":
            raise RuntimeError("the portal backend did not get its name")
        self.portal = self.start_helper(
            ["/usr/libexec/xdg-desktop-portal", "--replace"],
            env={**self.env(), "XDG_DESKTOP_PORTAL_DIR": portal_dir, "XDG_CURRENT_DESKTOP": "fokusari-test"},
            output=subprocess.DEVNULL,
        )
        bus = Gio.DBusConnection.new_for_address_sync(
            self.bus,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None,
            None,
        )
        deadline = time.monotonic() + 30
        try:
            while True:
                owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", GLib.Variant("(s)", ("org.freedesktop.portal.Desktop",)),
                                      None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
                if owned:
                    return
                if self.portal.poll() is not None:
                    raise RuntimeError(f"xdg-desktop-portal ended (status {self.portal.returncode})")
                if time.monotonic() > deadline:
                    raise RuntimeError("xdg-desktop-portal did not take its name")
                time.sleep(0.05)
        finally:
            bus.close_sync(None)

    def stop_panel(self):
        if self.panel:
            self._stop_helper(self.panel)
            self.panel = None

    def stop_notifications(self):
        if self.notification_server:
            self._stop_helper(self.notification_server)
            self.notification_server = None

    def notifications(self):
        """Every notification received so far, oldest first."""
        try:
            with open(self.notifications_file, encoding="utf-8") as record:
                return [json.loads(line) for line in record if line.strip()]
        except FileNotFoundError:
            return []

    def wait_notifications(self, count, timeout):
        """The count-th notification, once it has arrived."""
        deadline = time.monotonic() + timeout
        while len(received := self.notifications()) < count:
            if time.monotonic() > deadline:
                raise RuntimeError(f"no notification number {count} within {timeout:.0f} s")
            time.sleep(0.01)
        return received[count - 1]

    def start_secrets(self):
        """The stand-in Secret Service (secret_service.py), where the sync keeps passwords."""
        if getattr(self, "secret_service", None):
            raise RuntimeError("the Secret Service is already running")
        self.secret_service = self.start_helper([PYTHON, os.path.join(HERE, "secret_service.py")])
        if first_line(self.secret_service, "the Secret Service") != "ready":
            raise RuntimeError("the Secret Service did not start")

    def start_accessibility(self):
        """The accessibility bus, as a desktop session starts it: the launcher owns
        org.a11y.Bus on the session bus and starts a bus of its own, on which the
        registry starts when first asked. Programs started afterwards join it (env()
        no longer turns their bridge off)."""
        if self.accessibility_bus:
            return
        from gi.repository import Gio, GLib

        self.accessibility_bus = self.start_helper(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], output=subprocess.DEVNULL
        )
        bus = Gio.DBusConnection.new_for_address_sync(
            self.bus,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None,
            None,
        )
        deadline = time.monotonic() + 30
        while True:
            try:
                bus.call_sync(
                    "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                    None, None, Gio.DBusCallFlags.NO_AUTO_START, 5000, None,
                )
                break
            except GLib.Error as error:
                if self.accessibility_bus.poll() is not None:
                    raise RuntimeError(f"the accessibility bus launcher ended (status {self.accessibility_bus.returncode})")
                if time.monotonic() > deadline:
                    raise RuntimeError(f"no accessibility bus: {error.message}")
                time.sleep(0.05)
        bus.close_sync(None)

    def start_sound(self):
        if not self.sound_server:
            self.sound_server = sound_server.start(self)

    def start_window_manager(self):
        if self.window_manager:
            return
        self.window_manager = self.start_helper(["openbox", "--sm-disable"], output=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while "window id" not in self.x11("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False):
            if self.window_manager.poll() is not None:
                raise RuntimeError(f"openbox ended at start (status {self.window_manager.returncode})")
            if time.monotonic() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.05)

    def x11(self, *command, check=True):
        result = subprocess.run(command, env=self.env(), capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command[0]} failed: {result.stderr.strip()}")
        return result.stdout

    def description(self):
        return {
            "display": self.display,
            "bus": self.bus,
            "runtimeDir": self.runtime_dir,
            "notificationsFile": self.notifications_file,
            "panelFile": self.panel_file,
            "portalFile": self.portal_file,
            "root": self.root,
            "soundMonitor": sound_server.MONITOR,
            "env": self.env(),
        }

    def close(self):
        for helper in reversed(self.helpers):
            stop_group(helper, 3)
        self.helpers = []
        self.notification_server = self.window_manager = self.accessibility_bus = None
        self.panel = self.portal = self.sound_server = None
        shutil.rmtree(self.root, ignore_errors=True)


def _serve(desktop):
    print(json.dumps(desktop.description()), flush=True)
    commands = {
        "notifications start": lambda: desktop.start_notifications(),
        "notifications start never-answer": lambda: desktop.start_notifications(never_answer=True),
        "notifications start actions": lambda: desktop.start_notifications(actions=True),
        "notifications stop": desktop.stop_notifications,
        "window-manager start": desktop.start_window_manager,
        "accessibility start": desktop.start_accessibility,
        "panel start": desktop.start_panel,
        "panel stop": desktop.stop_panel,
        "portal start": desktop.start_portal,
        "sound start": desktop.start_sound,
        "secrets start": desktop.start_secrets,
    }
    for line in sys.stdin:
        command = line.strip()
        if not command:
            continue
        try:
            if command not in commands:
                raise RuntimeError(f"unknown command {command!r}")
            commands[command]()
            print("ok", flush=True)
        except Exception as error:  # the caller decides; the desktop stays up
            print(f"error: {error}", flush=True)


def main():
    parser = argparse.ArgumentParser(description="A private desktop: display, session bus, notification server.")
    parser.add_argument("mode", choices=["serve", "run"])
    parser.add_argument("--display", choices=sorted(DISPLAY_SERVERS), default="xvfb")
    parser.add_argument("--screen", help="Xvfb screen, e.g. 1440x1000x24")
    parser.add_argument("--window-manager", action="store_true")
    argv = sys.argv[1:]
    split = argv.index("--") if "--" in argv else len(argv)
    args = parser.parse_args(argv[:split])
    command = argv[split + 1 :]

    def end(signum, _frame):
        raise SystemExit(128 + signum)

    if args.mode == "run" and not command:
        parser.error("run needs a command after --")
    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    desktop = Desktop(display=args.display, window_manager=args.window_manager, screen=args.screen)
    try:
        if args.mode == "serve":
            _serve(desktop)
            return 0
        child = subprocess.Popen(command, env={**os.environ, **desktop.env()})
        try:
            return child.wait()
        finally:
            if child.poll() is None:
                child.terminate()
                child.wait()
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
