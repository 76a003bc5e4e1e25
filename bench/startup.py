#!/usr/bin/env python3
"""The tablet client's first screen: exec to first paint and to first live row.

Starts the tracking simulator on 127.0.0.1 with N athletes, then the client
(a copy of the build's executable, so no ini beside the build's one is read or
touched) pointed at it with its startup probe on (NUK_STARTUP_PROBE holding the
CLOCK_MONOTONIC time just before the start). The probe prints one line to
stderr once the overview has painted its first row; the script takes it and
ends the client with SIGTERM. Each start is timed from the launcher's clock:

  first_paint  exec to the main window's first paint on the screen
  first_row    exec to the overview's first painted row of live data
  window       exec to the main window's creation (before it is shown)

Warm: one home directory for every run, after one start that is not counted
(GStreamer's registry, the font and shader caches exist). Cold: a new home
directory for every run, as on a new user's first start (every per-user cache
is made anew). Wall time on a shared machine moves with its load: the load
average is printed beside each series.

Run inside an X server, for example:
    xvfb-run -a -s "-screen 0 1920x1080x24" bench/startup.py --build build-test
With --json the medians are printed as one JSON object on the last line.
"""

import argparse
import json
import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def write_user_ini(home, port):
    folder = os.path.join(home, ".config", "Velotra")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "qtx3DTablet.ini"), "w") as f:
        f.write("[AvailableServers]\nCount=1\n[AvailableServer1]\nServerName=Simulator\n"
                f"IP-Address=127.0.0.1\nPort={port}\nIsDefault=1\n")


def stop(proc, timeout=10.0):
    if proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def start_once(client, home, port, timeout):
    """One start; the probe's figures as a dict, or None when none came."""
    write_user_ini(home, port)
    env = dict(os.environ, HOME=home)
    # Every per-user place follows the home directory.
    for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                 "GST_REGISTRY", "GST_REGISTRY_1_0", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    env["NUK_STARTUP_PROBE"] = str(time.monotonic_ns())
    proc = subprocess.Popen([client], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    figures = None
    deadline = time.monotonic() + timeout
    buffer = b""
    try:
        while figures is None and time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stderr], [], [], 0.5)
            if not ready:
                if proc.poll() is not None:
                    break
                continue
            chunk = os.read(proc.stderr.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
            for line in buffer.split(b"\n"):
                if line.startswith(b"startup: "):
                    figures = {}
                    for item in line[len(b"startup: "):].decode().split():
                        key, value = item.split("=", 1)
                        figures[key] = value
    finally:
        stop(proc)
    return figures


def series(args, client, port, cold):
    rows = []
    warm_home = None if cold else tempfile.mkdtemp(prefix="startup-warm-")
    load_before = load()
    try:
        if not cold:
            start_once(client, warm_home, port, args.timeout)  # fills the caches
        for _ in range(args.runs):
            home = tempfile.mkdtemp(prefix="startup-cold-") if cold else warm_home
            try:
                figures = start_once(client, home, port, args.timeout)
            finally:
                if cold:
                    shutil.rmtree(home, ignore_errors=True)
            if figures:
                rows.append(figures)
            time.sleep(args.pause)
    finally:
        if warm_home:
            shutil.rmtree(warm_home, ignore_errors=True)
    return rows, load_before, load()


def median(rows, key):
    values = [float(r[key]) for r in rows if float(r.get(key, -1)) >= 0]
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-test", help="build directory")
    parser.add_argument("--client", default="", help="another client executable to measure")
    parser.add_argument("--athletes", type=int, default=30)
    parser.add_argument("--runs", type=int, default=10, help="starts per series")
    parser.add_argument("--modes", default="warm,cold", help="warm, cold or both")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds per start")
    parser.add_argument("--pause", type=float, default=0.5, help="seconds between starts")
    parser.add_argument("--json", action="store_true", help="medians as JSON on the last line")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    source = os.path.abspath(args.client) if args.client else os.path.join(build, "src",
                                                                            "qtx3DTablet")
    sim_exe = os.path.join(build, "tools", "trackingsim", "nukTrackingSim")
    work = tempfile.mkdtemp(prefix="startup-bench-")
    client = os.path.join(work, "qtx3DTablet")
    shutil.copy2(source, client)
    port = free_port()
    sim = subprocess.Popen([sim_exe, "--port", str(port), "--quiet", "--bare", "--athletes",
                            str(args.athletes)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    result = {}
    try:
        time.sleep(0.5)
        for mode in args.modes.split(","):
            rows, before, after = series(args, client, port, mode == "cold")
            print(f"{mode}: {len(rows)} of {args.runs} starts, load {before} -> {after}")
            for r in rows:
                print(f"  window {r['window_ms']:>7} ms  first paint {r['first_paint_ms']:>7} ms  "
                      f"first row {r['first_row_ms']:>7} ms  pages built {r['pages_built']}")
            paint, row, window = (median(rows, k) for k in
                                  ("first_paint_ms", "first_row_ms", "window_ms"))
            print(f"  median: window {window:.0f} ms, first paint {paint:.0f} ms, "
                  f"first row {row:.0f} ms", flush=True)
            result[mode] = {"runs": len(rows), "first_paint_ms": paint, "first_row_ms": row,
                            "window_ms": window, "load_before": float(before),
                            "load_after": float(after)}
    finally:
        stop(sim)
        shutil.rmtree(work, ignore_errors=True)
    if args.json:
        print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
