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

With --script, scripts/run itself is timed, from the command to the client's
first paint (and first row), as a user meets it: the package check, the
configure (or not), the build, the three simulators and the client, in a build
folder of the bench's own (--script-build, default build-startup) on free
ports and with a home folder of its own. The first start is one in that folder
made anew (every unit compiled, as on a new clone; ccache may serve them),
unless --no-first; the second starts follow with nothing changed. Each start
is ended with SIGTERM to the script, which ends the client and then the
simulators.
    xvfb-run -a -s "-screen 0 1920x1080x24" bench/startup.py --script --runs 5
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


def script_start(args, build, timeout):
    """One scripts/run: the probe's figures as a dict (with the start's wall
    time in seconds), or None."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    home = tempfile.mkdtemp(prefix="startup-script-home-")
    env = dict(os.environ, HOME=home, NUK_BUILD_DIR=build,
               NUK_SIM_PORT=str(free_port()), NUK_CLOUD_PORT=str(free_port()),
               NUK_CAMERA_PORT=str(free_port()))
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(args.jobs))
    for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                 "QT_QPA_PLATFORM"):
        env.pop(name, None)
    started = time.monotonic()
    env["NUK_STARTUP_PROBE"] = str(time.monotonic_ns())
    # A session of its own: a bench stopped while the script still builds
    # ends the build too.
    proc = subprocess.Popen([os.path.join(root, "scripts", "run")], env=env, cwd=root,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    figures = None
    buffer = b""
    deadline = started + timeout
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
        if figures is None and proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
        stop(proc, timeout=30)
        shutil.rmtree(home, ignore_errors=True)
    if figures is None:
        sys.stderr.write(buffer.decode(errors="replace")[-2000:])
    return figures


def script_series(args):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(os.path.join(root, args.script_build))
    result = {}
    if not args.no_first:
        shutil.rmtree(build, ignore_errors=True)
        before = load()
        first = script_start(args, build, args.first_timeout)
        print(f"first start (new build folder): load {before} -> {load()}")
        if first:
            print(f"  first paint {float(first['first_paint_ms']) / 1000:.1f} s, "
                  f"first row {float(first['first_row_ms']) / 1000:.1f} s", flush=True)
            result["first"] = {"first_paint_ms": float(first["first_paint_ms"]),
                               "first_row_ms": float(first["first_row_ms"])}
        else:
            print("  no first paint", flush=True)
    rows = []
    before = load()
    for _ in range(args.runs):
        figures = script_start(args, build, args.timeout)
        if figures:
            rows.append(figures)
        time.sleep(args.pause)
    print(f"second starts: {len(rows)} of {args.runs}, load {before} -> {load()}")
    for r in rows:
        print(f"  first paint {r['first_paint_ms']:>7} ms  first row {r['first_row_ms']:>7} ms")
    paint, row = median(rows, "first_paint_ms"), median(rows, "first_row_ms")
    print(f"  median: first paint {paint:.0f} ms, first row {row:.0f} ms", flush=True)
    result["second"] = {"runs": len(rows), "first_paint_ms": paint, "first_row_ms": row,
                        "load_before": float(before), "load_after": float(load())}
    return result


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
    parser.add_argument("--script", action="store_true", help="time scripts/run itself")
    parser.add_argument("--script-build", default="build-startup",
                        help="build folder of --script (made anew for the first start)")
    parser.add_argument("--no-first", action="store_true",
                        help="--script: second starts only, in the folder as it is")
    parser.add_argument("--first-timeout", type=float, default=3600.0,
                        help="--script: seconds for the first start (it compiles)")
    parser.add_argument("--jobs", type=int, default=4, help="--script: build jobs")
    args = parser.parse_args()
    # Stopped from outside, the started programs are ended as well.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if args.script:
        result = script_series(args)
        if args.json:
            print(json.dumps(result))
        return 0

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
