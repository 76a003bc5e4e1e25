#!/usr/bin/env python3
"""Idle cost, stalls and closing time of the tablet client, measured from outside.

Starts the tracking simulator on 127.0.0.1 with N athletes (or none, for an
offline server), the client on its overview page pointed at it, and beside it
the empty Qt application (nukIdleFloor) on the same display. After a warm-up
it reads the CPU time of both processes from /proc/<pid>/stat (user + system,
all threads) over several windows and prints each window and the median, in
per cent of one core. Wall time is not used: the machine is shared, and CPU
time and instruction counts move far less with the load than wall time.

With --stalls the client and the floor run the event-loop probe
(NUK_STALL_PROBE_LOG) and report the worst gap of their main loops: the floor's
is what the machine's scheduling alone costs an idle window at that time. The
probe's own 5 ms timer costs CPU, so CPU figures are taken without it. Every run ends by sending SIGTERM, which
closes the window as its close button does; the time to the process's end is
printed as the closing time.

Run inside an X server, for example:
    xvfb-run -a -s "-screen 0 1920x1080x24" bench/idle_cost.py --build build-test
"""

import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line.
    return int(fields[11]) + int(fields[12])


def write_ini(path, port):
    with open(path, "w") as f:
        f.write("[AvailableServers]\nCount=1\n[AvailableServer1]\nServerName=Simulator\n"
                f"IP-Address=127.0.0.1\nPort={port}\nIsDefault=1\n")


def stop(proc, timeout=10.0):
    """SIGTERM, then the time until the process has ended (seconds)."""
    if proc.poll() is not None:
        return 0.0
    start = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return time.monotonic() - start


def run(args, athletes, mode, stalls):
    build = os.path.abspath(args.build)
    client_exe = os.path.abspath(args.client) if args.client else os.path.join(build, "src",
                                                                                 "qtx3DTablet")
    sim_exe = os.path.join(build, "tools", "trackingsim", "nukTrackingSim")
    floor_exe = os.path.join(build, "bench", "nukIdleFloor")
    ini = client_exe + ".ini"
    saved = None
    if os.path.exists(ini):
        saved = ini + ".idle-cost-saved"
        shutil.copy2(ini, saved)
    home = tempfile.mkdtemp(prefix="idle-cost-")
    port = free_port()
    write_ini(ini, port)
    sim = None
    procs = []
    try:
        if mode != "offline":
            # A bare installation, as the figures before were measured.
            cmd = [sim_exe, "--port", str(port), "--quiet", "--bare", "--athletes", str(athletes)]
            if mode == "slow":
                cmd += ["--reply-delay", str(args.slow_ms)]
            elif mode == "garbage":
                cmd.append("--garbage")
            sim = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        env = dict(os.environ, HOME=home)
        env.pop("QT_QPA_PLATFORM", None)
        stall_log = os.path.join(home, "stalls.txt")
        if stalls:
            env["NUK_STALL_PROBE_LOG"] = stall_log
        client = subprocess.Popen([client_exe], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        procs.append(client)
        floor_env = dict(env)
        floor_log = os.path.join(home, "floor-stalls.txt")
        if stalls:
            floor_env["NUK_STALL_PROBE_LOG"] = floor_log
        floor = subprocess.Popen([floor_exe], env=floor_env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        procs.append(floor)
        time.sleep(args.warmup)
        rows = []
        for _ in range(args.windows):
            c0, f0, t0 = cpu_ticks(client.pid), cpu_ticks(floor.pid), time.monotonic()
            time.sleep(args.window)
            c1, f1, t1 = cpu_ticks(client.pid), cpu_ticks(floor.pid), time.monotonic()
            wall = t1 - t0
            rows.append((100.0 * (c1 - c0) / CLK_TCK / wall, 100.0 * (f1 - f0) / CLK_TCK / wall))
        close_s = stop(client)
        stop(floor)
        stall = ""
        for name, path in (("client", stall_log), ("floor", floor_log)):
            if stalls and os.path.exists(path):
                with open(path) as f:
                    stall += f" {name}: " + f.read().strip()
        return rows, close_s, stall.strip()
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        if sim is not None:
            stop(sim)
        if saved:
            shutil.move(saved, ini)
        else:
            os.remove(ini)
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-test", help="build directory")
    parser.add_argument("--client", default="",
                        help="another client executable (an earlier build) to measure instead")
    parser.add_argument("--athletes", default="30,100", help="comma-separated athlete counts")
    parser.add_argument("--modes", default="normal",
                        help="comma-separated: normal, slow, offline, garbage")
    parser.add_argument("--slow-ms", type=int, default=3000, help="reply delay of 'slow'")
    parser.add_argument("--warmup", type=float, default=15.0, help="seconds before measuring")
    parser.add_argument("--window", type=float, default=10.0, help="seconds per window")
    parser.add_argument("--windows", type=int, default=6, help="windows per run")
    parser.add_argument("--stalls", action="store_true",
                        help="run the client's stall probe (its CPU figures then include it)")
    args = parser.parse_args()

    print(f"{'mode':8} {'athletes':>8} {'client %':>9} {'floor %':>8} {'close ms':>9}  "
          "windows (client/floor)  stalls")
    for mode in args.modes.split(","):
        for athletes in (int(a) for a in args.athletes.split(",")):
            rows, close_s, stall = run(args, athletes, mode, args.stalls)
            client = statistics.median(r[0] for r in rows)
            floor = statistics.median(r[1] for r in rows)
            windows = " ".join(f"{c:.2f}/{f:.2f}" for c, f in rows)
            print(f"{mode:8} {athletes:>8} {client:>9.2f} {floor:>8.2f} {close_s * 1000:>9.0f}  "
                  f"{windows}  {stall}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
