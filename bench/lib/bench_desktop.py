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


def launch(desktop, command, data_home, extra_env=None):
    """Starts a program in its own process group; returns it and the time just before."""
    env = {**desktop.env(data_home), **(extra_env or {})}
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


# Processes of a tree by kind: the launched process is the host, the others go by their
# name (comm, cut to 15 characters by the kernel).
KINDS = {"WebKitWebProces": "WebKitWebProcess", "WebKitNetworkPr": "WebKitNetworkProcess"}
WEB_PROCESS = "WebKitWebProcess"


def process_kind(pid, root):
    return "host" if pid == root else KINDS.get(process_name(pid), process_name(pid))


def threads(pid):
    """CPU seconds of each live thread of a process, by thread id, with its name."""
    found = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                text = stat.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            found[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / CLOCK_TICKS)
        except (OSError, IndexError, ValueError):
            continue
    return found


class CpuMeter:
    """CPU time of a process tree over a span of wall time; processes that appear
    during the span count from zero. With detail, also per process kind and, for the web
    process, per thread name."""

    def __init__(self, pid, detail=False):
        self.pid = pid
        self.detail = detail
        self.start_wall = time.monotonic()
        self.start = {p: cpu_seconds(p) for p in process_tree(pid)}
        self.start_threads = {}
        if detail:
            for p in self.start:
                if process_kind(p, pid) == WEB_PROCESS:
                    self.start_threads.update({(p, t): v for t, v in threads(p).items()})

    def share(self):
        wall = time.monotonic() - self.start_wall
        used = sum(cpu_seconds(p) - self.start.get(p, 0.0) for p in process_tree(self.pid))
        return used / wall, wall

    def split(self):
        """Shares of one core per process kind and per web process thread name. Threads
        that ended during the span are the web process's time that no live thread holds."""
        wall = time.monotonic() - self.start_wall
        kinds, names = {}, {}
        web_used = 0.0
        for p in process_tree(self.pid):
            kind = process_kind(p, self.pid)
            used = cpu_seconds(p) - self.start.get(p, 0.0)
            kinds[kind] = kinds.get(kind, 0.0) + used / wall
            if kind == WEB_PROCESS:
                web_used += used
                for tid, (name, value) in threads(p).items():
                    delta = value - self.start_threads.get((p, tid), (name, 0.0))[1]
                    names[name] = names.get(name, 0.0) + delta / wall
                    web_used -= delta
        names["(ended threads)"] = max(0.0, web_used) / wall
        return {"kinds": kinds, "threads": names}


def memory(pid):
    """RSS and PSS in bytes of the whole tree, and per process name."""
    rss = pss = 0
    parts = {}
    for p in process_tree(pid):
        values = rollup(p)
        if values is None:
            continue
        rss += values.get("Rss", 0)
        pss += values.get("Pss", 0)
        name = process_name(p)
        old = parts.get(name, (0, 0))
        parts[name] = (old[0] + values.get("Rss", 0), old[1] + values.get("Pss", 0))
    return rss, pss, parts


MEMORY_FIELDS = {"rss": "Rss", "pss": "Pss", "pss_anon": "Pss_Anon", "pss_file": "Pss_File"}


def rollup(pid):
    """The fields of /proc/<pid>/smaps_rollup in bytes, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as lines:
            return {line.split(":")[0]: int(line.split()[1]) * 1024 for line in lines if line.split()[-1] == "kB"}
    except OSError:
        return None


def memory_detail(pid):
    """RSS, PSS, anonymous and file-backed PSS in bytes of the whole tree ("total") and
    per process kind ("kinds", each with its count of processes)."""
    total = dict.fromkeys(MEMORY_FIELDS, 0)
    kinds = {}
    for p in process_tree(pid):
        values = rollup(p)
        if values is None:
            continue
        kind = kinds.setdefault(process_kind(p, pid), dict(dict.fromkeys(MEMORY_FIELDS, 0), processes=0))
        kind["processes"] += 1
        for key, field in MEMORY_FIELDS.items():
            total[key] += values.get(field, 0)
            kind[key] += values.get(field, 0)
    total["processes"] = sum(k["processes"] for k in kinds.values())
    return {"total": total, "kinds": kinds}
