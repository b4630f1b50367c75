# SPDX-License-Identifier: MIT
# The pieces the benchmarks run the program with: a virtual display with a window
# manager, a private session bus with a notification clock, process trees and their
# /proc figures, and a pixel probe on the display's root window.
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
"""


def first_line(process, what, timeout=20):
    """The first line a child writes to its standard output."""
    result = {}

    def read():
        result["line"] = process.stdout.readline()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(timeout)
    line = result.get("line")
    if not line:
        raise RuntimeError(f"{what} did not start")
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


class Desktop:
    """Xvfb + openbox + a private session bus with the notification clock."""

    def __init__(self, root):
        self.root = tempfile.mkdtemp(prefix="desktop-", dir=root)
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.helpers = []
        self.notifications = []
        try:
            self._start_helpers()
        except BaseException:
            # Nothing started here may outlive a failed start.
            self.close()
            raise

    def _start_helpers(self):
        self.xvfb = self._start(["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"], {})
        self.display = ":" + first_line(self.xvfb, "Xvfb")
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG.format(dir=self.root))
        bus = self._start(["dbus-daemon", "--nofork", "--print-address=1", f"--config-file={config}"], {})
        self.bus = first_line(bus, "dbus-daemon")
        self.clock = self._start(["/usr/bin/python3", os.path.join(HERE, "notification_clock.py")], self.env())
        if first_line(self.clock, "notification clock") != "ready":
            raise RuntimeError("the notification clock did not get its name")
        threading.Thread(target=self._read_notifications, daemon=True).start()
        self._start(["openbox", "--sm-disable"], self.env(), output=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while "window id" not in self.x11("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False):
            if time.monotonic() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.1)
        self.gdk = Gdk.Display.open(self.display)
        self.root_window = self.gdk.get_default_screen().get_root_window()

    def _start(self, command, env, output=subprocess.PIPE):
        process = subprocess.Popen(command, env={**os.environ, **env} if env else None, stdout=output,
                                   stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        self.helpers.append(process)
        return process

    def _read_notifications(self):
        for line in self.clock.stdout:
            self.notifications.append(json.loads(line))

    def env(self, data_home=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", self.root),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "GDK_BACKEND": "x11",
            "DBUS_SESSION_BUS_ADDRESS": getattr(self, "bus", ""),
            "XDG_RUNTIME_DIR": self.runtime,
            "NO_AT_BRIDGE": "1",
        }
        if data_home:
            env.update(XDG_DATA_HOME=data_home, XDG_CACHE_HOME=os.path.join(data_home, ".cache"),
                       XDG_CONFIG_HOME=os.path.join(data_home, ".config"))
        return env

    def x11(self, *command, check=True):
        result = subprocess.run(command, env=self.env(), capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command[0]} failed: {result.stderr.strip()}")
        return result.stdout

    def pixel(self, x, y):
        """The colour of one screen pixel, read from the X server."""
        pixbuf = Gdk.pixbuf_get_from_window(self.root_window, x, y, 1, 1)
        return tuple(pixbuf.get_pixels()[:3]) if pixbuf else None

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True, timeout=30)

    def wait_notifications(self, count, timeout):
        deadline = time.monotonic() + timeout
        while len(self.notifications) < count:
            if time.monotonic() > deadline:
                raise RuntimeError(f"no notification number {count} within {timeout:.0f} s")
            time.sleep(0.002)
        return self.notifications[count - 1]

    def close(self):
        for helper in reversed(self.helpers):
            stop_group(helper, 3)
        shutil.rmtree(self.root, ignore_errors=True)


def launch(desktop, command, data_home):
    """Starts a program in its own process group; returns it and the time just before."""
    env = desktop.env(data_home)
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, start_new_session=True)
    return process, started


def find_window(desktop, pid, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = desktop.x11("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", ".", check=False)
        if found.split():
            return found.split()[0]
        time.sleep(0.05)
    raise RuntimeError(f"no window of process {pid}")


def window_origin(desktop, window):
    """The screen position of a window's client area."""
    values = {}
    for line in desktop.x11("xdotool", "getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.isdigit() else value
    return values["X"], values["Y"]


# ---------------------------------------------------------------------------
# Process trees and their /proc figures


def process_tree(pid):
    """The process and all its descendants (the web processes, the sandbox helpers)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    tree, pending = [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending.extend(children.get(current, []))
    return tree


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def cpu_seconds(pid):
    """utime + stime of one process, in seconds (0 when it is gone)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    except (OSError, IndexError):
        return 0.0


class CpuMeter:
    """CPU time of a process tree over a span of wall time; processes that appear
    during the span count from zero."""

    def __init__(self, pid):
        self.pid = pid
        self.start_wall = time.monotonic()
        self.start = {p: cpu_seconds(p) for p in process_tree(pid)}

    def share(self):
        wall = time.monotonic() - self.start_wall
        used = sum(cpu_seconds(p) - self.start.get(p, 0.0) for p in process_tree(self.pid))
        return used / wall, wall


def memory(pid):
    """RSS and PSS in bytes of the whole tree, and per process name."""
    rss = pss = 0
    parts = {}
    for p in process_tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as rollup:
                values = {line.split(":")[0]: int(line.split()[1]) * 1024 for line in rollup if line.split()[-1] == "kB"}
        except OSError:
            continue
        rss += values.get("Rss", 0)
        pss += values.get("Pss", 0)
        name = process_name(p)
        old = parts.get(name, (0, 0))
        parts[name] = (old[0] + values.get("Rss", 0), old[1] + values.get("Pss", 0))
    return rss, pss, parts
