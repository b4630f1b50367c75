#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A/B of two builds of the program on the same data folder, runs interleaved:
# memory 10 s after start, CPU stopped, counting visible and counting minimized (each
# over --span seconds), and a screenshot of each build after the overlay to check that
# a setting does not change what the page shows.
#   bench/performance/ab_probe.py <automation binary> <name>=<program> <name>=<program> [--runs 3] [--span 20]
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from bench import Program, press, seed_profile  # noqa: E402
from bench_desktop import CpuMeter, Desktop, find_window, launch, memory, stop_group, window_origin  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("automation")
    parser.add_argument("programs", nargs=2)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--span", type=float, default=20.0)
    args = parser.parse_args()
    programs = [tuple(item.split("=", 1)) for item in args.programs]
    work = tempfile.mkdtemp(prefix="fokusari-ab-")
    desktop = Desktop(work)
    results = {name: [] for name, _ in programs}
    try:
        seed = os.path.join(work, "seed")
        play = seed_profile(desktop, args.automation, seed, 1)
        process, _ = launch(desktop, [programs[0][1]], seed)
        origin = window_origin(desktop, find_window(desktop, process.pid))
        stop_group(process, 10)
        for run in range(args.runs):
            for name, binary in programs if run % 2 == 0 else reversed(programs):
                home = os.path.join(work, f"{name}-{run}")
                shutil.copytree(seed, home, symlinks=True)
                program = Program(name, desktop, [binary], home, origin, play)
                try:
                    program.start()
                    time.sleep(max(0.0, program.started + 10 - time.monotonic()))
                    rss, pss, _ = memory(program.process.pid)
                    if run == 0:
                        desktop.screenshot(os.path.join(work, f"{name}.png"))
                        shutil.copy(os.path.join(work, f"{name}.png"), f"/tmp/ab-{name}.png")
                    meter = CpuMeter(program.process.pid)
                    time.sleep(args.span)
                    stopped = meter.share()[0]
                    meter = CpuMeter(program.process.pid)
                    press(desktop, program.window, play)
                    time.sleep(args.span)
                    visible = meter.share()[0]
                    desktop.x11("xdotool", "windowminimize", program.window)
                    meter = CpuMeter(program.process.pid)
                    time.sleep(args.span)
                    minimized = meter.share()[0]
                finally:
                    program.stop()
                sample = dict(first_paint=program.first_paint, after_overlay=program.after_overlay,
                              rss=rss / 2**20, pss=pss / 2**20, stopped=100 * stopped, visible=100 * visible,
                              minimized=100 * minimized)
                results[name].append(sample)
                print(name, {k: round(v, 3) for k, v in sample.items()}, flush=True)
        a, b = (os.path.join(work, f"{name}.png") for name, _ in programs)
        diff = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
        print(f"screens differ in {diff.stderr.strip()} pixels")
        for key in ("first_paint", "after_overlay", "rss", "pss", "stopped", "visible", "minimized"):
            print(key, "  ".join(
                f"{name} {statistics.median(s[key] for s in results[name]):.3f} "
                f"({min(s[key] for s in results[name]):.3f}–{max(s[key] for s in results[name]):.3f})"
                for name, _ in programs))
    finally:
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
