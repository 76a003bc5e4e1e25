#!/usr/bin/env python3
"""Idle cost, stalls and closing time of the tablet client, measured from outside.

Starts the tracking simulator on 127.0.0.1 with N athletes (or none, for an
offline server), then the empty Qt application (nukIdleFloor) on the same
display, and once the empty window has painted, the client on its overview
page pointed at the simulator: the client's window is mapped last, so nothing
covers it. After a warm-up it reads the CPU time of both processes, and of the
X server they draw on (Xvfb under xvfb-run), from /proc/<pid>/stat (user +
system, all threads) over several windows and prints each window and the
median, in per cent of one core. The X server's time is what both windows cost
it together; the empty window costs it next to nothing, so it is mostly the
client's drawing. Wall time is not used: the machine is shared, and CPU time
and instruction counts move far less with the load than wall time.

The client never runs from the build: each run copies its executable into a
scratch directory with an ini of its own beside it (the server to follow), and
gives it a scratch home. The build's own ini, and anybody else running that
build, are left alone.

With --stalls the client and the floor run the event-loop probe
(NUK_STALL_PROBE_LOG) and report the worst gap of their main loops: the floor's
is what the machine's scheduling alone costs an idle window at that time. The
probe's own 5 ms timer costs CPU, so CPU figures are taken without it. Every
run ends by sending SIGTERM, which closes the window as its close button does;
the time to the process's end is printed as the closing time.

Run inside an X server, for example:
    xvfb-run -a -s "-screen 0 1920x1080x24" bench/idle_cost.py --build build-test
"""

import argparse
import contextlib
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

# How each session started its windows, for bench/goals.py to report:
# whether the empty window had painted before the client was started, and
# which X server's time was counted.
STARTS = []


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line.
    return int(fields[11]) + int(fields[12])


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def xserver_pid(display=None):
    """The pid of the X server of DISPLAY when it runs on this machine, else None."""
    display = display if display is not None else os.environ.get("DISPLAY", "")
    if not display.startswith(":"):
        return None
    number = display[1:].split(".")[0]
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and os.path.basename(argv[0]).decode(errors="replace") in ("Xvfb", "Xorg", "X") \
                and f":{number}".encode() in argv[1:]:
            return int(entry)
    return None


def write_ini(path, port):
    with open(path, "w") as f:
        f.write("[AvailableServers]\nCount=1\n[AvailableServer1]\nServerName=Simulator\n"
                f"IP-Address=127.0.0.1\nPort={port}\nIsDefault=1\n")


def client_copy(client_exe, directory, port):
    """A copy of the client in directory, with its own ini naming the server on port.

    The client reads the ini beside its executable (and its catalogues from
    the locale folder there), so the copy gets both and the build keeps its own."""
    exe = os.path.join(directory, os.path.basename(client_exe))
    shutil.copy2(client_exe, exe)
    locale = os.path.join(os.path.dirname(client_exe), "locale")
    if os.path.isdir(locale):
        os.symlink(locale, os.path.join(directory, "locale"))
    write_ini(os.path.splitext(exe)[0] + ".ini", port)
    return exe


def scratch_env(home):
    """The environment of a run: a scratch home, and nothing pointing elsewhere."""
    env = dict(os.environ, HOME=home)
    for key in ("QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                "XDG_STATE_HOME", "NUK_STALL_PROBE_LOG", "NUK_START_PROBE_LOG"):
        env.pop(key, None)
    return env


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


def wait_for_file(path, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return True
        time.sleep(0.02)
    return False


def executables(build, client=""):
    build = os.path.abspath(build)
    client_exe = os.path.abspath(client) if client else os.path.join(build, "src", "qtx3DTablet")
    return (client_exe, os.path.join(build, "tools", "trackingsim", "nukTrackingSim"),
            os.path.join(build, "bench", "nukIdleFloor"))


class Session:
    """What one measurement runs: the simulator, the empty window, the client."""
    client = None
    floor = None
    sim = None
    home = ""
    stall_log = ""
    floor_log = ""
    xserver = None


@contextlib.contextmanager
def session(build, client="", athletes=30, mode="normal", slow_ms=3000, stalls=False,
            client_prefix=(), floor_prefix=(), client_env=None, floor_wait=10.0):
    """Starts the simulator (unless mode is offline), the floor, then the client.

    client_prefix and floor_prefix are put before the executables (a profiler).
    Everything started is ended, and the scratch directory removed, on exit."""
    client_exe, sim_exe, floor_exe = executables(build, client)
    for exe in (client_exe, floor_exe) + ((sim_exe,) if mode != "offline" else ()):
        if not os.path.exists(exe):
            raise FileNotFoundError(f"{exe} is not built")
    s = Session()
    s.home = tempfile.mkdtemp(prefix="idle-cost-")
    procs = []
    try:
        port = free_port()
        bindir = os.path.join(s.home, "bin")
        os.mkdir(bindir)
        exe = client_copy(client_exe, bindir, port)
        if mode != "offline":
            # A bare installation, as the figures before were measured.
            cmd = [sim_exe, "--port", str(port), "--quiet", "--bare", "--athletes", str(athletes)]
            if mode == "slow":
                cmd += ["--reply-delay", str(slow_ms)]
            elif mode == "garbage":
                cmd.append("--garbage")
            s.sim = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            procs.append(s.sim)
            time.sleep(0.5)
        env = scratch_env(s.home)
        s.stall_log = os.path.join(s.home, "stalls.txt")
        s.floor_log = os.path.join(s.home, "floor-stalls.txt")
        floor_env = dict(env, NUK_START_PROBE_LOG=os.path.join(s.home, "floor-start.txt"))
        if stalls:
            env["NUK_STALL_PROBE_LOG"] = s.stall_log
            floor_env["NUK_STALL_PROBE_LOG"] = s.floor_log
        env.update(client_env or {})
        # The floor first: the client's window, mapped after it, lies on top.
        s.floor = subprocess.Popen(list(floor_prefix) + [floor_exe], env=floor_env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(s.floor)
        painted = wait_for_file(floor_env["NUK_START_PROBE_LOG"], floor_wait)
        s.client = subprocess.Popen(list(client_prefix) + [exe], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.insert(0, s.client)
        s.xserver = xserver_pid()
        STARTS.append(dict(floor_painted_first=painted, xserver=s.xserver,
                           display=os.environ.get("DISPLAY", "")))
        yield s
    finally:
        for p in procs:
            if p.poll() is None:
                stop(p, 5.0)
        shutil.rmtree(s.home, ignore_errors=True)


def run(args, athletes, mode, stalls):
    """rows of (client %, floor %, X server % or None) per window, closing s, stall line."""
    with session(args.build, args.client, athletes, mode, args.slow_ms, stalls) as s:
        time.sleep(args.warmup)
        rows = []
        pids = [s.client.pid, s.floor.pid] + ([s.xserver] if s.xserver else [])
        for _ in range(args.windows):
            t0 = time.monotonic()
            before = [cpu_ticks(p) for p in pids]
            time.sleep(args.window)
            after = [cpu_ticks(p) for p in pids]
            wall = time.monotonic() - t0
            pct = [100.0 * (b - a) / CLK_TCK / wall for a, b in zip(before, after)]
            rows.append((pct[0], pct[1], pct[2] if s.xserver else None))
        close_s = stop(s.client)
        stop(s.floor)
        stall = ""
        for name, path in (("client", s.stall_log), ("floor", s.floor_log)):
            if stalls and os.path.exists(path):
                with open(path) as f:
                    stall += f" {name}: " + f.read().strip()
        return rows, close_s, stall.strip()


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

    print(f"{'mode':8} {'athletes':>8} {'client %':>9} {'floor %':>8} {'X srv %':>8} "
          f"{'close ms':>9}  windows (client/floor/X server)  stalls")
    for mode in args.modes.split(","):
        for athletes in (int(a) for a in args.athletes.split(",")):
            rows, close_s, stall = run(args, athletes, mode, args.stalls)
            client = statistics.median(r[0] for r in rows)
            floor = statistics.median(r[1] for r in rows)
            xs = [r[2] for r in rows if r[2] is not None]
            xsrv = f"{statistics.median(xs):8.2f}" if xs else f"{'-':>8}"
            windows = " ".join(
                f"{c:.2f}/{f:.2f}/" + (f"{x:.2f}" if x is not None else "-") for c, f, x in rows)
            print(f"{mode:8} {athletes:>8} {client:>9.2f} {floor:>8.2f} {xsrv} "
                  f"{close_s * 1000:>9.0f}  {windows}  {stall}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
