#!/usr/bin/env python3
"""Every performance goal of the client beside its floor, measured in one run.

1. Reading a reply: bench_nukWebInterfaceReplies' `ParseAndApply/...` (the JSON
   layer's parse plus the reply's application) beside `Floor/...` (RapidJSON
   parsing the same text into its own document), as a ratio per reply.
2. Idle cost: the client on its overview at 30 and 100 athletes live beside an
   empty Qt window on the same display (bench/idle_cost.py, CPU from /proc),
   the median of the medians of several runs.
3. Stalls: the client's event-loop probe with the server normal, slow, offline
   and sending garbage, beside the empty window's probe at the same time. Each
   worst gap is split into the main thread's own work, its wait for a
   processor, and the rest (blocked or asleep).
4. Closing: the time from SIGTERM to the end of the process, with answers 3 s
   late.

Prints a Markdown table. Run inside an X server, on a build with benchmarks:
    xvfb-run -a -s "-screen 0 1920x1080x24" bench/goals.py --build build-test
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import idle_cost  # noqa: E402


def reply_ratios(build, min_time, repetitions):
    exe = os.path.join(build, "bench", "bench_nukWebInterfaceReplies")
    out = subprocess.run([exe, f"--benchmark_min_time={min_time}",
                          f"--benchmark_repetitions={repetitions}",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json",
                          "--benchmark_filter=^(Floor|ParseAndApply)/"],
                         check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["cpu_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3}[
                b["time_unit"]]
    rows = []
    for name, ours in medians.items():
        if not name.startswith("ParseAndApply/"):
            continue
        reply = name.split("/", 1)[1]
        floor = medians.get("Floor/" + reply)
        if floor:
            rows.append((reply, floor, ours, ours / floor))
    return rows


def fields(text, who):
    """The key=value figures of one probe line: text is "client: ... floor: ..."."""
    client, _, floor = text.partition(" floor: ")
    part = floor if who == "floor" else client.removeprefix("client: ")
    return dict(kv.split("=", 1) for kv in part.split() if "=" in kv)


def fmt_us(us):
    return f"{us / 1000:.1f} ms" if us >= 10000 else f"{us:.0f} us"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-test", help="build directory")
    parser.add_argument("--idle-runs", type=int, default=2, help="runs per athlete count")
    parser.add_argument("--windows", type=int, default=6, help="10 s windows per idle run")
    parser.add_argument("--min-time", default="0.3", help="benchmark_min_time of the reply bench")
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    load = open("/proc/loadavg").read().split()[:3]
    print(f"load average before: {' '.join(load)}; {os.cpu_count()} cores\n")

    print("| reply | floor (RapidJSON document) | parse + apply | ratio (goal <= 2) |")
    print("|---|---:|---:|---:|")
    for reply, floor, ours, ratio in reply_ratios(build, args.min_time, args.repetitions):
        print(f"| {reply} | {fmt_us(floor)} | {fmt_us(ours)} | {ratio:.2f} |", flush=True)

    run_args = types.SimpleNamespace(build=build, client="", slow_ms=3000, warmup=15.0,
                                     window=10.0, windows=args.windows)
    print("\n| idle on the overview | floor (empty Qt window) | client, median of each run |"
          " goal |")
    print("|---|---:|---|---|")
    for athletes, goal in ((30, "<= 1 %"), (100, "<= 1.5 %")):
        clients, floors = [], []
        for _ in range(args.idle_runs):
            rows, _, _ = idle_cost.run(run_args, athletes, "normal", False)
            clients.append(statistics.median(r[0] for r in rows))
            floors.append(statistics.median(r[1] for r in rows))
        runs = ", ".join(f"{c:.2f} %" for c in clients)
        print(f"| {athletes} athletes | {statistics.median(floors):.2f} % | {runs} | {goal} |",
              flush=True)

    print("\n| server | floor's worst gap | client's worst gap | of it: own work / waiting for a"
          " processor | gaps over 16 ms (client / floor) | client's longest own work, gaps of"
          " over 16 ms of own work | closing | client's slowest event deliveries |")
    print("|---|---:|---:|---|---|---|---|---|")
    for mode in ("normal", "slow", "offline", "garbage"):
        run_args.windows = max(3, args.windows // 2)
        _, close_s, stall = idle_cost.run(run_args, 30, mode, True)
        c, f = fields(stall, "client"), fields(stall, "floor")
        print(f"| {mode} | {f.get('worst_stall_ms', '?')} ms | {c.get('worst_stall_ms', '?')} ms |"
              f" {c.get('worst_stall_busy_ms', '?')} / {c.get('worst_stall_queued_ms', '?')} ms |"
              f" {c.get('stalls_over_16ms', '?')} / {f.get('stalls_over_16ms', '?')} |"
              f" {c.get('worst_busy_ms', '?')} ms, {c.get('busy_over_16ms', '?')} |"
              f" {close_s * 1000:.0f} ms (shutdown {c.get('close_ms', '?')} ms) |"
              f" {c.get('slowest_events', '?').replace(',', ', ')} |", flush=True)
    load = open("/proc/loadavg").read().split()[:3]
    print(f"\nload average after: {' '.join(load)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
