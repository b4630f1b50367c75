#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Runs every benchmark against its reference in the same run and writes
# docs/performance.md. Started by `make bench`, which builds what it needs first.
#   bench/performance/bench.py [--runs N] [--build build/default] [--output docs/performance.md]
# The long drift measure is a separate command (not part of make bench):
#   bench/performance/bench.py --drift 25 [--minimized]   one 25-minute focus period, play to end
# and where a period's seconds go (each tick's interval, seen inside the page):
#   bench/performance/bench.py --tick-trace
# and WebKit's own split of a visible second (also part of make bench):
#   bench/performance/bench.py --timeline
# Run with Debian's own python3: it needs the GObject bindings (python3-gi).
import argparse
import datetime
import json
import os
import platform
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # keep the source folder clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import frame_split  # noqa: E402
from bench_desktop import (CpuMeter, Desktop, cpu_seconds, find_window, launch, memory_detail,  # noqa: E402
                           process_tree, stop_group, window_origin)

SOURCE = os.path.dirname(os.path.dirname(HERE))

# Reference bundle of the original page build (bytes).
REFERENCE_COMPRESSED = 693_544
REFERENCE_PLAIN = 1_670_668

# What the benchmarks look for on the screen, in window (client) coordinates. The page's
# first paint fills the window with the focus theme's page colour: the loading overlay
# for the program, the same colour for the reference's page (its card lies away from it). Once the overlay
# ends, the play button (red) is drawn where the overlay showed the page colour.
PAGE_COLOUR = (0x0D, 0x04, 0x04)
BACKGROUND_PROBE = (60, 450)
# Stopped is measured once both have started for good: the program's first seconds
# (the overlay, the clips' decoding, the first collections) are part of its start.
SETTLE_SECONDS = 11.0
MEMORY_AT = 10.0
CPU_SECONDS = 60.0
# What a press of play or a minimise sets off once (the start clip, the outline's fade-in,
# the break's auto-start and its clip) is measured apart from the counting that follows:
# in a one-minute period it would weigh 25 times what it does in a 25-minute one.
ONE_OFF_SECONDS = 5.0
# X damage is watched over part of the visible span: 20 ticks.
DAMAGE_SECONDS = 20.0
# WebKit's timeline of the visible count: 40 ticks, from 5 s after the press (the start
# clip and the outline's fade-in are over) to 15 s before the period's end.
TIMELINE_AFTER_PRESS = 5.0
TIMELINE_SECONDS = 40.0


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


def close_to(colour, target, tolerance):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, target))


class Program:
    """One launched program with what the benchmarks saw of it."""

    def __init__(self, name, desktop, command, data_home, origin, play=None):
        self.name = name
        self.desktop = desktop
        self.command = command
        self.data_home = data_home
        self.origin = origin
        self.play = play
        # Added to its environment (timeline() gives each its inspector's port).
        self.extra_env = None
        self.process = None
        self.started = None
        self.first_paint = None
        self.after_overlay = None
        # CPU time of all the processes until then: the part of the start that the load
        # of other work on the machine does not stretch.
        self.first_paint_cpu = None
        self.after_overlay_cpu = None
        self.window = None

    def screen(self, point):
        return self.origin[0] + point[0], self.origin[1] + point[1]

    def start(self, timeout=30.0):
        """Launches and polls the window's pixels until the page has painted (and, for
        the program, until the first frame after the loading overlay)."""
        self.process, self.started = launch(self.desktop, self.command, self.data_home, self.extra_env)
        background = self.screen(BACKGROUND_PROBE)
        play = self.screen(self.play) if self.play else None
        deadline = self.started + timeout
        while time.monotonic() < deadline:
            now = time.monotonic()
            if self.first_paint is None:
                if close_to(self.desktop.pixel(*background), PAGE_COLOUR, 3):
                    self.first_paint = now - self.started
                    self.first_paint_cpu = tree_cpu(self.process.pid)
                    if not play:
                        break
            elif not close_to(self.desktop.pixel(*play), PAGE_COLOUR, 12):
                self.after_overlay = now - self.started
                self.after_overlay_cpu = tree_cpu(self.process.pid)
                break
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.name} ended at start: {self.process.stderr.read().decode()[-500:]}")
            time.sleep(0.002)
        else:
            raise RuntimeError(f"{self.name}: no first paint within {timeout:.0f} s")
        self.window = find_window(self.desktop, self.process.pid)
        if window_origin(self.desktop, self.window) != self.origin:
            raise RuntimeError(f"{self.name}: the window moved; the pixel probes would be wrong")

    def elapsed(self):
        return time.monotonic() - self.started

    def stop(self):
        if self.process:
            stop_group(self.process, 10)


def steady_after(one_off, moment, targets, sample, what):
    """Ends the one-off meters ONE_OFF_SECONDS after `moment` (their CPU seconds go to
    `<name>_<what>_cpu`) and starts the steady ones: per program, its tree with detail
    and its display's X server."""
    wait_until(moment + ONE_OFF_SECONDS)
    meters = {}
    for target in targets:
        share, wall = one_off[target.name].share()
        sample[f"{target.name}_{what}_cpu"] = share * wall
        meters[target.name] = (CpuMeter(target.process.pid, detail=True),
                               CpuMeter(target.desktop.display_process.pid))
    return meters


def watch_damage(build, target):
    """Starts `damage_meter` on the target's window for DAMAGE_SECONDS; its JSON report
    is read with `read_damage`."""
    return subprocess.Popen([os.path.join(build, "bench", "damage_meter"), target.window, str(DAMAGE_SECONDS)],
                            env=target.desktop.env(), stdout=subprocess.PIPE, text=True)


def read_damage(meter):
    out, _ = meter.communicate(timeout=DAMAGE_SECONDS + 30)
    if meter.returncode != 0:
        raise RuntimeError(f"damage_meter failed ({meter.returncode})")
    return json.loads(out)


def tree_cpu(pid):
    return sum(cpu_seconds(p) for p in process_tree(pid))


def wait_until(moment):
    while time.monotonic() < moment:
        time.sleep(min(0.05, max(0.0, moment - time.monotonic())))


def summary(values, digits=3):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a", None
    median = statistics.median(values)
    return f"{median:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})", median


def ratio(a, b):
    return f"{a / b:.2f}" if a is not None and b else "n/a"


# ---------------------------------------------------------------------------


def sizes(build):
    """Stripped executable and the bundle, from the asset serving benchmark's table."""
    stripped = os.path.join(tempfile.mkdtemp(prefix="strip-"), "fokusari")
    subprocess.run(["strip", "-o", stripped, os.path.join(build, "host", "fokusari")], check=True)
    executable = os.path.getsize(stripped)
    shutil.rmtree(os.path.dirname(stripped))
    return executable


def asset_serving(build, runs):
    result = subprocess.run([os.path.join(build, "bench", "asset_service_bench"),
                             os.path.join(build, "page", "dist"), str(runs)],
                            capture_output=True, text=True, check=True)
    rows = {}
    for line in result.stdout.splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) == 7 and cells[1].isdigit():
            rows[cells[0]] = cells
    return result.stdout, rows


def reference_page(folder, dist):
    """The reference's page: one document of the same size as the program's document,
    script and style sheet together, in the same page colour, with a timer card like the
    program's (time in the same face and sizes, a 6 px bar across its top). It is still
    until a click anywhere; from then on, once a second, it counts the time down from
    01:00 (again from 01:00 after 00:00), widens the bar and sets the document's title."""
    os.makedirs(folder, exist_ok=True)
    size = sum(os.path.getsize(os.path.join(dist, name))
               for name in ("index.html", "static/app.js", "static/app.css"))
    head = ("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bare</title><style>"
            "html,body{margin:0;height:100%;background:#0D0404;color:#fff;font:16px sans-serif}"
            "main{display:flex;height:100%;align-items:center;justify-content:center}"
            ".card{position:relative;display:flex;justify-content:center;width:100%;max-width:500px;"
            "padding:1.5rem .5rem;border-radius:12px;background:rgba(255,255,255,.05);font-family:sans-serif}"
            ".bar{position:absolute;top:0;left:0;width:0;height:6px;border-radius:12px 12px 0 0;background:#fff}"
            ".time{font-size:115px;font-weight:400;line-height:.85}"
            "@media screen and (min-width:30em){.time{font-size:150px}}"
            "@media screen and (min-width:48em){.time{font-size:170px}}"
            "</style></head><body><main><div class=\"card\"><div class=\"bar\" id=\"bar\"></div>"
            "<div class=\"time\" id=\"time\">01:00</div></div></main><script>"
            "let left=60;"
            "document.addEventListener('click',()=>setInterval(()=>{"
            "left=left===0?60:left-1;"
            "const text='0'+Math.floor(left/60)+':'+String(left%60).padStart(2,'0');"
            "document.getElementById('time').textContent=text;"
            "document.getElementById('bar').style.width=(100*(60-left)/60)+'%';"
            "document.title=text+' - Bare';"
            "},1000),{once:true});"
            "</script><div hidden>")
    tail = "</div></body></html>\n"
    filler = ("Static text of the same size as the program's page. " * (size // 50 + 1))
    text = head + filler[: size - len(head) - len(tail)] + tail
    with open(os.path.join(folder, "index.html"), "w") as out:
        out.write(text)
    return len(text.encode())


def machine():
    model = "?"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as info:
        total = int(info.readline().split()[1]) // 1024
    debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"
    webkit = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libwebkit2gtk-4.1-0"],
                            capture_output=True, text=True).stdout
    return (f"{model}, {os.cpu_count()} cores, {total} MiB memory; Debian {debian}, kernel "
            f"{platform.release()}; WebKitGTK {webkit}; Xvfb with software GL (llvmpipe)")


def commit():
    """The commit the measured build came from, marked when the tree differed from it."""
    def git(*args):
        return subprocess.run(["git", "-C", SOURCE, *args], capture_output=True, text=True).stdout.strip()

    head = git("rev-parse", "--short", "HEAD") or "an unknown commit"
    return f"commit {head}" + (" with local changes" if git("status", "--porcelain", "--untracked-files=no") else "")


def other_load():
    with open("/proc/loadavg") as load:
        return load.read().split()[0]


def seed_profile(desktop, automation, folder, focus_minutes, auto_start_focus=False):
    """A data folder with the benchmark's settings and tasks; returns the play button's
    centre in window coordinates."""
    os.makedirs(folder)
    flags = ["--auto-start-focus"] if auto_start_focus else []
    seeded = subprocess.run(["node", os.path.join(HERE, "seed_profile.mjs"), automation,
                             str(focus_minutes), *flags], env=desktop.env(folder), capture_output=True, text=True,
                            cwd=SOURCE, timeout=120)
    if seeded.returncode != 0 or not seeded.stdout.strip():
        raise RuntimeError(f"seeding failed: {seeded.stderr[-1500:]}")
    layout = json.loads(seeded.stdout.strip().splitlines()[-1])
    return layout["play"]["x"], layout["play"]["y"]


def press(desktop, window, point):
    """Clicks a point of the window like a person; returns the moment of the click."""
    desktop.x11("xdotool", "mousemove", "--window", window, str(point[0]), str(point[1]))
    before = time.monotonic()
    desktop.x11("xdotool", "click", "1")
    return (before + time.monotonic()) / 2


def drift(build, minutes, minimized):
    """One focus period of `minutes`, from the press of play to its notification."""
    work = tempfile.mkdtemp(prefix="fokusari-drift-")
    desktop = Desktop(work)
    program = None
    try:
        home = os.path.join(work, "home")
        play = seed_profile(desktop, os.path.join(build, "host", "fokusari-automation"), home, minutes)
        process, _ = launch(desktop, [os.path.join(build, "host", "fokusari")], home)
        window = find_window(desktop, process.pid)
        origin = window_origin(desktop, window)
        stop_group(process, 10)
        program = Program("program", desktop, [os.path.join(build, "host", "fokusari")], home, origin, play)
        program.start()
        time.sleep(2)
        pressed = press(desktop, program.window, play)
        if minimized:
            desktop.x11("xdotool", "windowminimize", program.window)
        end = desktop.wait_notifications(1, minutes * 60 + 120)
        took = end["at"] - pressed
        where = "minimized" if minimized else "visible"
        print(f"{minutes}-minute focus period, {where}: {took:.3f} s from play to its end "
              f"(ideal {minutes * 60}.000, {took - minutes * 60:+.3f} s, {1000 * (took - minutes * 60) / (minutes * 60):+.2f} ms per tick)")
    finally:
        if program:
            program.stop()
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)


def tick_trace(build):
    work = tempfile.mkdtemp(prefix="fokusari-ticks-")
    desktop = Desktop(work)
    try:
        automation = os.path.join(build, "host", "fokusari-automation")
        home = os.path.join(work, "home")
        seed_profile(desktop, automation, home, 1)
        traced = subprocess.run(["node", os.path.join(HERE, "tick_trace.mjs"), automation],
                                env=desktop.env(home), capture_output=True, text=True, cwd=SOURCE, timeout=300)
        print(traced.stdout.strip() or traced.stderr[-1500:])
    finally:
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def timeline(targets, play):
    """Both counting side by side, each with WebKit's remote inspector, and each one's
    timeline recorded over the same TIMELINE_SECONDS (frame_split.py)."""
    ports = {}
    for target in targets:
        ports[target.name] = free_port()
        target.extra_env = {"WEBKIT_INSPECTOR_HTTP_SERVER": f"127.0.0.1:{ports[target.name]}"}
    times = {}
    failures = []

    def record(name):
        try:
            times[name] = frame_split.record_seconds(ports[name], TIMELINE_SECONDS)
        except Exception as error:  # noqa: BLE001 -- reported below, with the other's result
            failures.append(f"{name}: {error}")

    try:
        for target in targets:
            target.start()
        pressed = time.monotonic()
        for target in targets:
            press(target.desktop, target.window, play)
        wait_until(pressed + TIMELINE_AFTER_PRESS)
        recorders = [threading.Thread(target=record, args=(target.name,)) for target in targets]
        for recorder in recorders:
            recorder.start()
        for recorder in recorders:
            recorder.join()
    finally:
        for target in targets:
            target.stop()
    if failures:
        raise RuntimeError("timeline: " + "; ".join(failures))
    return {name: frame_split.summary(values, TIMELINE_SECONDS) for name, values in times.items()}


# ---------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build", "default"))
    parser.add_argument("--output", default=os.path.join(SOURCE, "docs", "performance.md"))
    parser.add_argument("--log", help="JSON file for every sample (default: <build>/bench/samples.json)")
    parser.add_argument("--drift", type=int, metavar="MINUTES", help="only the long drift measure")
    parser.add_argument("--minimized", action="store_true", help="with --drift: minimized after play")
    parser.add_argument("--tick-trace", action="store_true", help="only the in-page trace of one period's ticks")
    parser.add_argument("--timeline", action="store_true", help="only WebKit's timeline of the visible count")
    args = parser.parse_args()
    runs = 0 if args.timeline else max(1, args.runs)
    build = os.path.abspath(args.build)
    product = os.path.join(build, "host", "fokusari")
    automation = os.path.join(build, "host", "fokusari-automation")
    bare = os.path.join(build, "bench", "bare_window")
    dist = os.path.join(build, "page", "dist")
    for needed in (product, automation, bare, os.path.join(build, "bench", "damage_meter"), dist):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: build it first (make bench does)")
    if args.drift:
        drift(build, args.drift, args.minimized)
        return
    if args.tick_trace:
        tick_trace(build)
        return

    started_at = datetime.datetime.now(datetime.timezone.utc)
    loads = [other_load()]
    if runs:
        log("sizes and asset serving")
        executable = sizes(build)
        serving_table, serving = asset_serving(build, 11)

    work = tempfile.mkdtemp(prefix="fokusari-bench-")
    desktops = []
    samples = []
    try:
        program_desktop = Desktop(work)
        desktops.append(program_desktop)
        bare_desktop = Desktop(work)
        desktops.append(bare_desktop)

        log("seeding the program's data folder (three tasks, one-minute periods)")
        seed = os.path.join(work, "seed")
        play = seed_profile(program_desktop, automation, seed, 1)

        bare_page = os.path.join(work, "bare-page")
        bare_bytes = reference_page(bare_page, dist)
        bare_home = os.path.join(work, "bare-home")
        os.makedirs(bare_home)

        def fresh_home(run):
            home = os.path.join(work, f"home-{run}")
            shutil.copytree(seed, home, symlinks=True)
            return home

        # Warm-up launches (not counted): disk caches, and the windows' placement.
        log("warm-up")
        origins = {}
        for name, desktop, command, home in (("program", program_desktop, [product], fresh_home("warm")),
                                             ("bare", bare_desktop, [bare, bare_page], bare_home)):
            process, _ = launch(desktop, command, home)
            window = find_window(desktop, process.pid)
            time.sleep(3)
            origins[name] = window_origin(desktop, window)
            stop_group(process, 10)

        for run in range(1, runs + 1):
            log(f"run {run} of {runs} (load average {other_load()})")
            program = Program("program", program_desktop, [product], fresh_home(run), origins["program"], play)
            reference = Program("bare", bare_desktop, [bare, bare_page], bare_home, origins["bare"])
            order = [reference, program] if run % 2 else [program, reference]
            both = (program, reference)
            sample = {"run": run, "order": [p.name for p in order]}
            try:
                for target in order:
                    target.start()
                    time.sleep(0.5)
                # Memory 10 s after each start; CPU over 60 s once both have settled.
                for target in order:
                    wait_until(target.started + MEMORY_AT)
                    sample[f"{target.name}_memory"] = memory_detail(target.process.pid)
                wait_until(max(p.started for p in order) + SETTLE_SECONDS + 0.5)
                meters = {t.name: (CpuMeter(t.process.pid), CpuMeter(t.desktop.display_process.pid)) for t in both}
                wait_until(max(m.start_wall for m, _ in meters.values()) + CPU_SECONDS)
                for name, (meter, xvfb) in meters.items():
                    sample[f"{name}_idle"] = meter.share()[0]
                    sample[f"{name}_idle_xvfb"] = xvfb.share()[0]

                # Counting, visible: press play like a person and click the reference at
                # the same moment; both count until the end of the one-minute focus
                # period (its notification).
                seen = len(program_desktop.notifications())
                one_off = {}
                for target in both:
                    one_off[target.name] = CpuMeter(target.process.pid)
                    clicked = press(target.desktop, target.window, play)
                    if target is program:
                        pressed = clicked
                meters = steady_after(one_off, pressed, both, sample, "play")
                damage = {target.name: watch_damage(build, target) for target in both}
                end = program_desktop.wait_notifications(seen + 1, 120)
                for name, meter in damage.items():
                    sample[f"{name}_visible_damage"] = read_damage(meter)
                for name, (meter, xvfb) in meters.items():
                    sample[f"{name}_visible"] = meter.share()[0]
                    sample[f"{name}_visible_split"] = meter.split()
                    sample[f"{name}_visible_xvfb"] = xvfb.share()[0]
                sample["timer_visible"] = end["at"] - pressed
                sample["timer_visible_text"] = end["body"]

                # Counting, minimized: the break starts by itself a second after the end;
                # minimize both at once and measure both until the break's end.
                one_off = {}
                for target in both:
                    one_off[target.name] = CpuMeter(target.process.pid)
                    target.desktop.x11("xdotool", "windowminimize", target.window)
                minimized_at = time.monotonic()
                for target in both:
                    state = target.desktop.x11("xprop", "-id", target.window, "_NET_WM_STATE", check=False)
                    sample[f"{target.name}_minimized_state"] = "_NET_WM_STATE_HIDDEN" in state
                meters = steady_after(one_off, minimized_at, both, sample, "minimize")
                second = program_desktop.wait_notifications(seen + 2, 120)
                for name, (meter, xvfb) in meters.items():
                    sample[f"{name}_minimized"] = meter.share()[0]
                    sample[f"{name}_minimized_split"] = meter.split()
                    sample[f"{name}_minimized_xvfb"] = xvfb.share()[0]
                sample["timer_minimized"] = second["at"] - end["at"]
                sample["timer_minimized_text"] = second["body"]
                for target in both:
                    sample[f"{target.name}_first_paint"] = target.first_paint
                    sample[f"{target.name}_first_paint_cpu"] = target.first_paint_cpu
                sample["program_after_overlay"] = program.after_overlay
                sample["program_after_overlay_cpu"] = program.after_overlay_cpu
            finally:
                program.stop()
                reference.stop()
            samples.append(sample)
            log(json.dumps({k: v for k, v in sample.items() if not k.endswith(("memory", "split"))}))

        log("WebKit's timeline of the visible count (both with the remote inspector)")
        try:
            frames = timeline([Program("program", program_desktop, [product], fresh_home("timeline"),
                                       origins["program"], play),
                               Program("bare", bare_desktop, [bare, bare_page], bare_home, origins["bare"])], play)
            log(json.dumps(frames))
        except (OSError, RuntimeError, ValueError) as error:
            # The runs' figures stand without it.
            frames = None
            log(f"no timeline: {error}")
            if not runs:
                raise
    finally:
        for desktop in desktops:
            desktop.close()
        shutil.rmtree(work, ignore_errors=True)
    if not runs:
        print("| Phase | Program | Reference | Ratio |\n|---|---:|---:|---:|\n" + timeline_rows(frames))
        return
    loads.append(other_load())

    log_path = args.log or os.path.join(build, "bench", "samples.json")
    os.makedirs(os.path.dirname(log_path), exist_ok=True)
    with open(log_path, "w") as out:
        json.dump(samples, out, indent=1)
    write_report(args.output, started_at, loads, runs, executable, serving_table, serving, samples, bare_bytes,
                 frames)
    log(f"wrote {args.output}")


# ---------------------------------------------------------------------------


def median_of(values):
    return statistics.median(values) if values else 0.0


def where_it_goes(samples):
    """Compact tables of memory per process kind, CPU per process kind and the web
    process's CPU per thread name, program beside reference (medians of the runs; a kind
    or thread absent from a run counts as zero there)."""
    def memory_cells(name, kind):
        values = [s[f"{name}_memory"]["kinds"].get(kind) for s in samples]
        values = [v or dict.fromkeys(("rss", "pss", "pss_anon", "processes"), 0) for v in values]
        return (f"{median_of([v['processes'] for v in values]):.0f} | "
                + " | ".join(f"{median_of([v[key] / 2**20 for v in values]):.1f}" for key in ("rss", "pss", "pss_anon")))

    kinds = sorted({k for s in samples for name in ("program", "bare") for k in s[f"{name}_memory"]["kinds"]},
                   key=lambda k: (k != "host", k))
    memory_rows = [f"| {kind} | {memory_cells('program', kind)} | {memory_cells('bare', kind)} |" for kind in kinds]

    def cpu_cells(part, key):
        cells = []
        for span in ("visible", "minimized"):
            for name in ("program", "bare"):
                cells.append(median_of([100 * s[f"{name}_{span}_split"][part].get(key, 0.0) for s in samples]))
        return cells

    spans = [(name, span) for span in ("visible", "minimized") for name in ("program", "bare")]
    cpu_kinds = sorted({k for s in samples for n, span in spans for k in s[f"{n}_{span}_split"]["kinds"]},
                       key=lambda k: (k != "host", k))
    cpu_rows = [f"| {kind} | " + " | ".join(f"{v:.3f}" for v in cpu_cells("kinds", kind)) + " |" for kind in cpu_kinds]

    # Threads that hold at least 0.01 % of a core in some span; the others together.
    names = {k for s in samples for n, span in spans for k in s[f"{n}_{span}_split"]["threads"]}
    shown, rest = [], [0.0] * 4
    for thread in sorted(names, key=lambda t: (t == "(ended threads)", -max(cpu_cells("threads", t)), t)):
        cells = cpu_cells("threads", thread)
        if max(cells) >= 0.01 or thread == "(ended threads)":
            shown.append(f"| {thread} | " + " | ".join(f"{v:.3f}" for v in cells) + " |")
        else:
            rest = [a + b for a, b in zip(rest, cells)]
    shown.insert(len(shown) - 1, "| (other threads) | " + " | ".join(f"{v:.3f}" for v in rest) + " |")
    return "\n".join(memory_rows), "\n".join(cpu_rows), "\n".join(shown)


def timeline_rows(frames):
    if frames is None:
        return "| (the timeline could not be recorded in this run; see its log) | | | |"
    names = {"script": "Script", "style": "Style", "layout": "Layout", "paint": "Paint",
             "frame": "Display frame"}
    rows = []
    for phase, _ in frame_split.PHASES:
        (program, program_rate), (bare, bare_rate) = frames["program"][phase], frames["bare"][phase]
        rows.append(f"| {names[phase]} | {program:.2f} ({program_rate:.1f}/s) | {bare:.2f} ({bare_rate:.1f}/s) "
                    f"| {ratio(program, bare)} |")
    return "\n".join(rows)


# Sections written by other benches (panel_cost.py, sync_bench, reliability/sound.bench.ts):
# kept as they are.
KEPT_HEADINGS = ("## Task list sync", "## The panel item", "## Where the sound is made")


def write_report(path, started_at, loads, runs, executable, serving_table, serving, samples, bare_bytes, frames):
    def column(key, scale=1.0):
        return [s[key] * scale if s.get(key) is not None else None for s in samples]

    def memory_column(name, kind, scale=2**20):
        return [s[f"{name}_memory"]["total"][kind] / scale for s in samples]

    rows = []

    def figure(label, program_values, reference_values, unit, digits, target=""):
        text, median = summary(program_values, digits)
        if reference_values is None:
            rows.append(f"| {label} | {text} {unit} | | | {target} |")
            return median
        ref_text, ref_median = summary(reference_values, digits)
        rows.append(f"| {label} | {f'{text} {unit}'.strip()} | {f'{ref_text} {unit}'.strip()} "
                    f"| {ratio(median, ref_median)} | {target} |")
        return median

    figure("Start: process start → page's first paint", column("program_first_paint"),
           column("bare_first_paint"), "s", 3, "≤ 1.10")
    figure("Start: process start → first paint after the loading overlay", column("program_after_overlay"),
           column("bare_first_paint"), "s", 3, "≤ 1.10 (the overlay alone lasts 1 s)")
    figure("Start: CPU time of all processes until the page's first paint", column("program_first_paint_cpu"),
           column("bare_first_paint_cpu"), "s", 2, "")
    figure("Start: CPU time of all processes until the first paint after the overlay",
           column("program_after_overlay_cpu"), column("bare_first_paint_cpu"), "s", 2, "")
    for label, key, target in (("RSS", "rss", "≤ 1.10"), ("PSS", "pss", ""), ("PSS, anonymous", "pss_anon", "≤ 1.10"),
                               ("PSS, file-backed", "pss_file", "")):
        figure(f"Memory 10 s after start, {label}, all processes", memory_column("program", key),
               memory_column("bare", key), "MiB", 1, target)
    figure("Processes 10 s after start", memory_column("program", "processes", 1),
           memory_column("bare", "processes", 1), "", 0, "")
    figure("CPU, stopped (share of one core; the reference still)", column("program_idle", 100),
           column("bare_idle", 100), "%", 3, "≤ 1.00")
    figure("CPU, counting, window visible (share of one core)", column("program_visible", 100),
           column("bare_visible", 100), "%", 3, "≤ 1.10")
    figure("Repaint, counting, window visible (pixels of X damage per second)",
           [s["program_visible_damage"]["pixels"] / DAMAGE_SECONDS for s in samples],
           [s["bare_visible_damage"]["pixels"] / DAMAGE_SECONDS for s in samples], "px", 0, "")
    figure("CPU, counting, window minimized (share of one core)", column("program_minimized", 100),
           column("bare_minimized", 100), "%", 3, "≤ 0.35 % of a core")
    figure(f"CPU time of all processes, the press of play and its first {ONE_OFF_SECONDS:.0f} s",
           column("program_play_cpu"), column("bare_play_cpu"), "s", 3, "")
    figure(f"CPU time of all processes, minimizing and the next {ONE_OFF_SECONDS:.0f} s (the break starts)",
           column("program_minimize_cpu"), column("bare_minimize_cpu"), "s", 3, "")
    figure("Timer: play → end of a 1-minute period, visible (ideal 60.000)", column("timer_visible"), None, "s", 3,
           "within 0.2 s")
    figure("Timer: auto-start → end of a 1-minute break, minimized (ideal 61.000)", column("timer_minimized"), None,
           "s", 3, "within 0.2 s")
    xvfb_rows = []
    for label, key in (("stopped", "idle"), ("counting, visible", "visible"), ("counting, minimized", "minimized")):
        xvfb_rows.append(f"| {label} | {summary(column(f'program_{key}_xvfb', 100), 3)[0]} % "
                         f"| {summary(column(f'bare_{key}_xvfb', 100), 3)[0]} % |")

    def drawn(name):
        seen = samples[0][f"{name}_visible_damage"]["rectangles"]
        return ", ".join(f"{area} ×{count}" for area, count in sorted(seen.items(), key=lambda kv: -kv[1])[:3])

    minimized_ok = all(s.get("program_minimized_state") and s.get("bare_minimized_state") for s in samples)
    where_memory, where_cpu, where_threads = where_it_goes(samples)

    all_row = next((cells for key, cells in serving.items() if key.startswith("**all")), None)
    script = serving.get("/static/app.js")
    style = serving.get("/static/app.css")
    compressed = int(all_row[1]) if all_row else None
    plain = int(all_row[2]) if all_row else None
    page_compressed = int(script[1]) + int(style[1]) if script and style else None

    size_rows = [
        f"| Stripped executable (`strip -o`, product build) | {executable:,} bytes | | |",
        f"| Bundle, compressed | {compressed:,} bytes | {REFERENCE_COMPRESSED:,} | {compressed / REFERENCE_COMPRESSED:.2f} (target ≤ 0.50) |",
        f"| Bundle, plain | {plain:,} bytes | {REFERENCE_PLAIN:,} | {plain / REFERENCE_PLAIN:.2f} |",
        f"| Page script + style sheet, compressed | {page_compressed:,} bytes ({script[1]} + {style[1]}) | | target < 40,960 |",
    ]

    date = started_at.strftime("%Y-%m-%d %H:%M UTC")
    text = f"""# Performance

Generated by `make bench` (runs `bench/performance/bench.py` after building the program,
the automation build, `bench/bare_window`, `damage_meter` and `asset_service_bench`);
edit the script, not this file. Run of {date} on the build of {commit()}, {runs} runs per
figure, each run measuring the program and its reference side by side; load average of
the machine {loads[0]} at the start and {loads[1]} at the end (other work shared the machine).

Machine: {machine()}.

Medians with the range (lowest–highest) of the runs; the ratio is program median over
reference median. The reference is `bench/bare_window`: a GTK window of the program's
size with one WebKit view set up like the program's (the program's own WebKit
workarounds, compiled from `host/platform/webkit_workarounds.cpp`: no hardware
acceleration, hidden pages' timers not slowed, the script engine's options, WebKit's
memory poll every 5 minutes; and the sandbox and document-viewer cache model of its web
context), and nothing else: no
bridge, no notifications, no asset bundle. Its page, served from a custom scheme, is one
document of {bare_bytes:,} bytes (the size of the program's document, script and style
sheet together) in the page's own colour, with a timer card like the program's: the time
in the same face and size, a 6 px bar across the card's top. It is still until it is
clicked; then a `setInterval` of 1 s counts the time down from 01:00, widens the bar and
sets the document's title, the visible work of the counting program.

## Start, memory, CPU, timer

| Figure | Program | Reference | Ratio | Target |
|---|---:|---:|---:|---|
{chr(10).join(rows)}

How each is taken:

- Start. The clock starts just before the process is spawned. A probe reads single
  pixels of the X server's screen every 2 ms (GDK, `gdk_pixbuf_get_from_window` on the
  root window; there is no compositor, so the screen holds what the program drew). First
  paint is the first read in which a point of the window's client area shows the page's
  colour (#0D0404) instead of the empty window's grey; both pages fill the window with
  that colour. The first paint after the overlay is the first read in which the play
  button's centre no longer shows that colour. The window's position comes from a
  warm-up launch (openbox places a lone window the same way each time) and is checked
  after each launch. A warm-up launch of each, not counted, fills the disk caches; each
  program run starts from a copy of the same data folder. The program and the reference
  run on two private desktops (a display each) and start one after the other, the order
  alternating between runs. Wall time to first paint stretches with the load of other
  work on the machine; the CPU time that all the processes (utime + stime,
  `/proc/<pid>/stat`) spent until that paint does much less.
- Memory. Sums of `Rss`, `Pss`, `Pss_Anon` and `Pss_File` from
  `/proc/<pid>/smaps_rollup` over the launched process and all its descendants (host,
  WebKitWebProcess, WebKitNetworkProcess, bwrap, xdg-dbus-proxy), 10 s after each spawn,
  stopped, with three tasks stored in the program. Anonymous PSS is the memory the
  processes made themselves; file-backed PSS is mostly the share of the libraries they
  map, which other programs on a desktop share too; as both run at that moment, the
  library pages they share count half to each (and to any other WebKit program on the
  machine), so their PSS is lower than either alone. By kind below. The one-hour figure
  is left to the reliability long run.
- CPU. utime + stime from `/proc/<pid>/stat` of the same process tree, over wall time,
  both measured over the same spans: stopped, from {SETTLE_SECONDS + 0.5:.1f} s after the later of the two starts
  for 60 s; counting, from {ONE_OFF_SECONDS:.0f} s after the press of play on the program
  (`xdotool click`) and a click on the reference right after it to the end of the
  program's one-minute focus period ({60 - ONE_OFF_SECONDS:.0f} s); counting minimized,
  both minimized (`xdotool windowminimize` under openbox; the `_NET_WM_STATE_HIDDEN`
  state of both windows was {"seen in every run" if minimized_ok else "NOT seen in every run"}) at the end of the focus period,
  from {ONE_OFF_SECONDS:.0f} s later to the end of the following one-minute break
  ({61 - ONE_OFF_SECONDS:.0f} s). The first {ONE_OFF_SECONDS:.0f} s after the press and after
  minimizing are given apart, in CPU seconds: what the press sets off once (the start
  clip, the one-second fade-in of the time's outline) and what the break's start does
  (its clip, the auto-start) would otherwise weigh in a one-minute period 25 times what
  they do in a 25-minute one.
  CPU time is per process, so the load of other work on the machine does not enter it
  (cache effects aside); the two programs run at the same time on the machine's cores.
  The X server's own work (drawing what each program sends) is not in these figures; it
  is below.
- Repaint. `bench/damage_meter` takes the X server's damage reports
  (`XDamageReportRawRectangles`) on each window for {DAMAGE_SECONDS:.0f} s of the visible span, from
  {ONE_OFF_SECONDS:.0f} s after the press: the rectangles each web view drew, which do not move with
  the load as CPU time does. Rectangles of the first run (width × height + x + y, times
  seen): program {drawn("program")}; reference {drawn("bare")}.
- Timer. Settings stored before start: every period 1 minute, breaks start by
  themselves. The moment of play is the middle of the click command. The end of a
  period is the moment the page's desktop notification reaches a notification server on
  a private session bus (`tests/desktop/notification_server.py`, monotonic clock):
  "{samples[0].get("timer_visible_text", "")}" at the end of the focus period, "{samples[0].get("timer_minimized_text", "")}" at the end of the
  break. The window is minimized right after the first notification; the break starts
  by itself one second later and runs 60 s, so its ideal is 61.000 s. The 25-minute
  drift is not part of the default run.

X server CPU (the Xvfb of each one's display) over the same spans:

| Span | Program's Xvfb | Reference's Xvfb |
|---|---:|---:|
{chr(10).join(xvfb_rows)}

## Where it goes

Medians of the runs; a kind or thread missing from a run counts as zero there.

Memory 10 s after start per process kind (MiB):

| Kind | Program: processes | RSS | PSS | PSS anon. | Reference: processes | RSS | PSS | PSS anon. |
|---|---:|---:|---:|---:|---:|---:|---:|---:|
{where_memory}

CPU per process kind (share of one core, %):

| Kind | Program, visible | Reference, visible | Program, minimized | Reference, minimized |
|---|---:|---:|---:|---:|
{where_cpu}

CPU of the web process per thread name (`/proc/<pid>/task/<tid>/stat`, threads of one
name summed; share of one core, %). "Other threads" sums the medians of the threads
below 0.01 % in every span; "ended threads" is the web process's time that no thread
alive at the span's end holds:

| Thread | Program, visible | Reference, visible | Program, minimized | Reference, minimized |
|---|---:|---:|---:|---:|
{where_threads}

The web process's main thread while counting visible, by WebKit's own timeline: both
started once more with WebKit's remote inspector (`WEBKIT_INSPECTOR_HTTP_SERVER`),
played, and their timelines recorded side by side over the same {TIMELINE_SECONDS:.0f} s, from
{TIMELINE_AFTER_PRESS:.0f} s after the press (`bench/performance/frame_split.py`). Wall time of each
record inside the web process, median over the span, in ms; how many a second in
brackets. "Script" is a timer's firing: its callback with all it runs (the page's own
render included); "display frame" is a whole frame of the display: its style, layout and
paint, and what the frame does beyond them (sending the painted area to the UI process):

| Phase | Program | Reference | Ratio |
|---|---:|---:|---:|
{timeline_rows(frames)}

## Size

| Figure | Fokusari | Reference | Ratio |
|---|---:|---:|---:|
{chr(10).join(size_rows)}

## Asset serving

CPU time (`CLOCK_THREAD_CPUTIME_ID`) per request of each bundle entry, through the
asset service (`AssetService::answer`: URL rules, lookup, Brotli decoding, media type)
against raw `BrotliDecoderDecompress` of the same bytes, and against copying a kept
plain copy (what a cache of decoded entries would cost per request). Median of 11 runs
of about 10 ms each, the three interleaved.

{serving_table.strip()}
"""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path) as old:
            kept = old.read()
        starts = [kept.index(heading) for heading in KEPT_HEADINGS if heading in kept]
        if starts:
            text = text.rstrip("\n") + "\n\n" + kept[min(starts):]
    except OSError:
        pass
    with open(path, "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
