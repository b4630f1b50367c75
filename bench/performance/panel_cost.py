#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What the panel item costs: the product on the private desktop with a stand-in panel
that takes its item (tests/desktop/status_notifier_watcher.py) against the same product
on a desktop without one, runs alternating. Per run: memory of the host process and of
the whole tree 10 s after start, then CPU of the tree while stopped and while counting
(started with `gapplication action com.fokusari.dev toggle`).

Usage: panel_cost.py [--runs N] [--span S] [--binary PATH] [--output docs/performance.md]
Prints a Markdown table of medians; with --output, puts it in that file as the section
"## The panel item" (replacing one there; `make bench` keeps it)."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import bench_desktop as bd  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def one_run(binary, with_panel, span):
    scratch = tempfile.mkdtemp(prefix="fokusari-panel-cost-")
    desktop = bd.Desktop(scratch)
    try:
        if with_panel:
            desktop.start_panel()
        data_home = os.path.join(scratch, "data")
        os.makedirs(data_home)
        process, _ = bd.launch(desktop, [binary], data_home)
        bd.find_window(desktop, process.pid)
        time.sleep(10)
        host = bd.rollup(process.pid) or {}
        rss, pss, _ = bd.memory(process.pid)
        stopped = bd.CpuMeter(process.pid)
        time.sleep(span)
        stopped_share, _ = stopped.share()
        subprocess.run(["gapplication", "action", "com.fokusari.dev", "toggle"], env=desktop.env(data_home),
                       check=True, timeout=30)
        counting = bd.CpuMeter(process.pid)
        time.sleep(span)
        counting_share, _ = counting.share()
        registered = os.path.exists(desktop.panel_file) and os.path.getsize(desktop.panel_file) > 0
        if with_panel and not registered:
            raise RuntimeError("the item did not register with the stand-in panel")
        bd.stop_group(process, 5)
        return {
            "host_pss": host.get("Pss", 0), "host_rss": host.get("Rss", 0), "tree_pss": pss, "tree_rss": rss,
            "cpu_stopped": stopped_share, "cpu_counting": counting_share,
        }
    finally:
        desktop.close()
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--span", type=float, default=60)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "default", "host", "fokusari"))
    parser.add_argument("--output")
    args = parser.parse_args()
    results = {True: [], False: []}
    for run in range(args.runs):
        for with_panel in ((True, False) if run % 2 == 0 else (False, True)):
            results[with_panel].append(one_run(args.binary, with_panel, args.span))
            print(f"run {run + 1} {'panel' if with_panel else 'no panel'}: {results[with_panel][-1]}",
                  file=sys.stderr, flush=True)

    def median(with_panel, key):
        return statistics.median(r[key] for r in results[with_panel])

    mib = 1024 * 1024
    rows = [
        ("Host process PSS 10 s after start", "host_pss", lambda v: f"{v / mib:.1f} MiB"),
        ("Host process RSS 10 s after start", "host_rss", lambda v: f"{v / mib:.1f} MiB"),
        ("All processes PSS 10 s after start", "tree_pss", lambda v: f"{v / mib:.1f} MiB"),
        ("CPU stopped (share of one core)", "cpu_stopped", lambda v: f"{v * 100:.2f} %"),
        ("CPU counting (share of one core)", "cpu_counting", lambda v: f"{v * 100:.2f} %"),
    ]
    lines = [f"| Median of {args.runs} runs ({args.span:.0f} s spans) | With the panel | Without | Difference |",
             "|---|---|---|---|"]
    for label, key, show in rows:
        on, off = median(True, key), median(False, key)
        lines.append(f"| {label} | {show(on)} | {show(off)} | {show(on - off)} |")
    table = "\n".join(lines)
    print(table)
    if args.output:
        write_section(args.output, table, args)


def write_section(path, table, args):
    load = os.getloadavg()[0]
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    section = f"""## The panel item

Written by `bench/performance/panel_cost.py --runs {args.runs} --span {args.span:.0f}` (not by
`make bench`, which keeps this section), run of {time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())} on
the product build of commit {commit}; load average {load:.2f} at the end (other work shared the machine).
The product on the private desktop with a stand-in panel that takes its item
(`tests/desktop/status_notifier_watcher.py`), against the same build on a desktop
without a panel, runs alternating; memory 10 s after start, then CPU of all its
processes while stopped and while counting (started with `gapplication action
com.fokusari.dev toggle`). Both load `libayatana-appindicator3`; without a panel the
program makes no item, so the "Without" column is the program as it was before the item.

{table}
"""
    with open(path) as existing:
        text = existing.read()
    heading = "## The panel item"
    if heading in text:
        start = text.index(heading)
        rest = text.find("\n## ", start + len(heading))
        text = text[:start] + (text[rest + 1:] if rest != -1 else "")
    with open(path, "w") as out:
        out.write(text.rstrip("\n") + "\n\n" + section)


if __name__ == "__main__":
    main()
