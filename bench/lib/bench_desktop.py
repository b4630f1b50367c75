# SPDX-License-Identifier: MIT
# The pieces the benchmarks run the program with: the tests' private desktop (display,
# bus, notification server) with a window manager and a pixel probe on its root window,
# process trees and their /proc figures.
import os
import subprocess
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
import desktop as shared  # noqa: E402
from desktop import stop_group  # noqa: E402,F401  (re-exported for the benches)

PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class Desktop(shared.Desktop):
    """The shared private desktop (tests/desktop/desktop.py) with a window manager,
    and a pixel probe on its root window."""

    def __init__(self, root):
        super().__init__(root, window_manager=True)
        try:
            self.gdk = Gdk.Display.open(self.display)
            self.root_window = self.gdk.get_default_screen().get_root_window()
        except BaseException:
            self.close()
            raise

    def pixel(self, x, y):
        """The colour of one screen pixel, read from the X server."""
        pixbuf = Gdk.pixbuf_get_from_window(self.root_window, x, y, 1, 1)
        return tuple(pixbuf.get_pixels()[:3]) if pixbuf else None

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True, timeout=30)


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
