#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The long run as a person has it: the product build (no automation, no WebDriver),
# one-minute periods with both auto-starts on, play pressed once with the pointer, then
# left alone under Xvfb. Samples the memory of all the program's processes every minute
# and counts the notifications; reports the growth of RSS and PSS as the medians of
# minutes 1-10 against the last ten.
#   bench/reliability/longrun_product.py [--minutes 60] [--build build/default] [--program PATH] [--env NAME=VALUE]...
# --program runs another product binary (say, one built from a changed page) with the
# same profile; --env adds to its environment (say, JSC_useJIT=false).
# Writes its samples to <build>/../reliability/longrun-product-<time>.json.
import argparse
import datetime
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source folder clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "performance"))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
from bench import SOURCE, press, seed_profile  # noqa: E402
from bench_desktop import Desktop, find_window, launch, memory, process_name, process_tree, stop_group  # noqa: E402


def web_anonymous_mib(pid):
    for child in process_tree(pid):
        if process_name(child).startswith("WebKitWebProces"):
            with open(f"/proc/{child}/status") as status:
                for line in status:
                    if line.startswith("RssAnon:"):
                        return int(line.split()[1]) / 1024
    return float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=int, default=60)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build", "default"))
    parser.add_argument("--program", help="product binary to run (default: the build's)")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    args = parser.parse_args()
    for setting in args.env:
        # `env` would take anything else for the command to run.
        if "=" not in setting or setting.startswith(("-", "=")):
            parser.error(f"--env wants NAME=VALUE, not {setting!r}")

    work = tempfile.mkdtemp(prefix="fokusari-longrun-product-")
    desktop = Desktop(work)
    process = None
    try:
        home = os.path.join(work, "home")
        play = seed_profile(desktop, os.path.join(args.build, "host", "fokusari-automation"), home, 1,
                            auto_start_focus=True)
        # A private copy, so a rebuild during the run cannot touch the program under test.
        binary = os.path.join(work, "fokusari")
        shutil.copy2(args.program or os.path.join(args.build, "host", "fokusari"), binary)
        process, _ = launch(desktop, ["env", *args.env, binary] if args.env else [binary], home)
        window = find_window(desktop, process.pid)
        time.sleep(3)
        start = press(desktop, window, play)

        samples = []
        for minute in range(args.minutes + 1):
            time.sleep(max(0.0, start + minute * 60 - time.monotonic()))
            rss, pss, _ = memory(process.pid)
            samples.append({"minute": minute, "rssMiB": rss / 2**20, "pssMiB": pss / 2**20,
                            "webAnonymousMiB": web_anonymous_mib(process.pid),
                            "notifications": len(desktop.notifications())})
            print(json.dumps(samples[-1]), flush=True)

        window_size = min(10, max(1, (len(samples) - 1) // 2))
        early, late = samples[1:1 + window_size], samples[-window_size:]
        summary = {"minutes": args.minutes, "notifications": len(desktop.notifications()),
                   "program": args.program or "build", "env": args.env}
        for field in ("rssMiB", "pssMiB", "webAnonymousMiB"):
            first = statistics.median(s[field] for s in early)
            last = statistics.median(s[field] for s in late)
            summary[field] = {"first": round(first, 1), "last": round(last, 1), "growth": round(last - first, 1)}
        print(json.dumps(summary, indent=1))
        out = os.path.join(args.build, "..", "reliability")
        os.makedirs(out, exist_ok=True)
        stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H-%M-%SZ")
        with open(os.path.join(out, f"longrun-product-{stamp}.json"), "w") as file:
            json.dump({"summary": summary, "samples": samples}, file, indent=1)
    finally:
        if process:
            stop_group(process, 10)
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
