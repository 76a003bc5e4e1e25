#!/usr/bin/env python3
"""Every performance goal of the client beside its floor, measured in one run.

One section per goal, in order; each prints the goal, then a table of what
was measured beside the floor measured in the same run (what the same work
costs without the client: a bare decoder, an empty window, a RapidJSON parse),
the goal and whether it is met, with the load average at the start and end
of the section. A measurement that cannot be taken (a bench not built, an
option this build does not know, a probe the client does not have) prints
"not measured: <why>" and the run goes on; every section runs.

 1. Video: bench_video (offscreen), the client's CPU showing the camera
    simulator's stream on the following page beside the client's own player
    decoding it into an appsink in the same run (goal <= 1.5 x), and the
    latency beside the floor's.
 2. Start: bench/startup.py's medians of exec to first paint and to the
    first live row on a warm start (a home used before) and a new user's
    first start (a new home), beside the empty window's exec to first paint.
    Goals 300 ms and 1 s.
 3. Overview update: bench_overview's model update beside the application of
    the same reply (goal <= 1 x); the live client at 100 athletes under
    callgrind, the model update's instructions beside the reply's.
 4. Idle overview: callgrind over the idle client (instructions per 40 s,
    goals 180 M at 30 athletes and 300 M at 100) beside the empty window, and
    the CPU from /proc beside the empty window and the X server (goal 1 %).
 5. Stalls: the event-loop probe of the client beside the empty window's, at
    30 athletes with the server normal, slow, offline and sending garbage, and
    at 1,000, 10,000 and 40,000 athletes: no gap over 16 ms up to 1,000, no
    gap with over 16 ms of the main thread's own work at any size.
 6. Memory: the client's resident size over --memory-minutes at 10,000 and
    40,000 athletes (goal: flat within 1 %) beside the empty window's, and the
    parse's time per athlete from 30 to 40,000 athletes (goal <= 1.5 x)
    beside RapidJSON's.
 7. The measuring itself: the build's ini untouched, the empty window started
    before the client, the X server's time counted, and the replies: parse +
    apply of changing values beside RapidJSON's document and in-situ parses.

Run inside an X server, on a build with benchmarks:
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUK_BUILD_BENCH=ON
    cmake --build build-test
    xvfb-run -a -s "-screen 0 1920x1080x24" bench/goals.py --build build-test
    xvfb-run -a -s "-screen 0 1920x1080x24" bench/goals.py --quick --goals 1,3,5

--quick shortens every measurement (about 10 minutes in all instead of about
45, of which 20 are the memory samples); its figures are rougher, the
verdicts the same kind. Callgrind needs
valgrind (scripts/install-deps installs it).
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import traceback
import types

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import idle_cost  # noqa: E402

MET, NOT_MET, INFO, MISSING = "met", "not met", "-", "not measured"
# A gap over the goal while the empty window had one as long: the machine's, not shown either way.
UNDECIDED = "not shown: the empty window stalled too"


class Missing(Exception):
    """A measurement that cannot be taken here; its text says why."""


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def fmt_us(us):
    return f"{us / 1000:.1f} ms" if us >= 10000 else f"{us:.0f} us"


def verdict(ok):
    return MET if ok else NOT_MET


class Section:
    def __init__(self, number, title, goal):
        self.number, self.title, self.goal = number, title, goal
        self.rows = []

    def __enter__(self):
        print(f"\n## Goal {self.number}: {self.title}\n\n{self.goal}\n\n"
              f"load average at the start: {load()}\n")
        print("| measure | figure | floor (same run) | ratio | goal | verdict |")
        print("|---|---|---|---|---|---|", flush=True)
        return self

    def row(self, measure, figure, floor="", ratio="", goal="", result=INFO):
        self.rows.append(result)
        print(f"| {measure} | {figure} | {floor} | {ratio} | {goal} | {result} |", flush=True)

    def missing(self, measure, why, floor=""):
        self.row(measure, f"not measured: {why}", floor, result=MISSING)

    def measure(self, what, fn, *args):
        """Runs one measurement; whatever goes wrong is printed, never raised."""
        try:
            fn(self, *args)
        except Missing as e:
            self.missing(what, str(e))
        except subprocess.TimeoutExpired as e:
            self.missing(what, f"{os.path.basename(str(e.cmd[0]))} took over {e.timeout:.0f} s")
        except FileNotFoundError as e:
            self.missing(what, str(e))
        except Exception as e:  # noqa: BLE001 - a failed measurement must not end the run
            where = traceback.extract_tb(e.__traceback__)[-1]
            self.missing(what, f"{type(e).__name__}: {e} ({os.path.basename(where.filename)}"
                               f" line {where.lineno})")

    def result(self):
        if NOT_MET in self.rows:
            return NOT_MET
        if MET not in self.rows:
            return MISSING
        if MISSING in self.rows or UNDECIDED in self.rows:
            return "met where measured and shown, not all measured or shown"
        return MET

    def __exit__(self, *exc):
        print(f"\nload average at the end: {load()}; goal {self.number}: {self.result()}",
              flush=True)
        return False


# ---- google benchmark runs ----------------------------------------------------------------

def google_bench_json(build, name, bench_filter, args=(), timeout=1800, env=None):
    """One bench run's JSON output (context and benchmarks); env defaults to a scratch home."""
    exe = os.path.join(build, "bench", name)
    if not os.path.exists(exe):
        raise Missing(f"{name} is not built (cmake --build {build} --target {name})")
    with tempfile.TemporaryDirectory(prefix="goals-") as tmp:
        out = os.path.join(tmp, "out.json")
        proc = subprocess.run([exe, f"--benchmark_filter={bench_filter}",
                               f"--benchmark_out={out}", "--benchmark_out_format=json", *args],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              timeout=timeout, cwd=tmp,
                              env=env if env is not None else idle_cost.scratch_env(tmp))
        data = {}
        if os.path.exists(out) and os.path.getsize(out):
            with open(out) as f:
                data = json.load(f)
    if not data.get("benchmarks"):
        why = (proc.stderr.strip().splitlines() or ["no output"])[-1]
        raise Missing(f"{name} gave no figures (exit {proc.returncode}: {why[:160]})")
    return data


def google_bench(build, name, bench_filter, args=(), timeout=1800, env=None):
    """The benchmarks of one bench run, as its JSON output lists them."""
    return google_bench_json(build, name, bench_filter, args, timeout, env)["benchmarks"]


def medians(benches):
    """run name -> the median entry (or the only one) of every benchmark that ran."""
    out = {}
    for b in benches:
        name = b.get("run_name", b["name"])
        if b.get("aggregate_name") == "median" or (b.get("run_type") != "aggregate"
                                                   and name not in out):
            out[name] = b
    return out


def us(b, key="cpu_time"):
    return b[key] * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]


def bench_error(b):
    if b.get("error_occurred"):
        return b.get("error_message", "the benchmark failed")
    return ""


def timing_args(a, min_time, repetitions):
    if a.quick:
        min_time, repetitions = min(float(min_time), 0.05), 1
    # Every run goes into the JSON file (medians() takes the median where there is one):
    # a bench with a complexity figure reports only part of its sizes with aggregates only.
    return [f"--benchmark_min_time={min_time}", f"--benchmark_repetitions={repetitions}"]


# ---- goal 1: video ----------------------------------------------------------------------

VIDEO_BENCH = "BM_FollowingPageBesideFloor/iterations:1/real_time"


def goal1_video(sec, a):
    """bench_video runs the floor (the client's own player decoding the camera simulator's
    stream into its appsink, nothing shown) and the following page in turns in one process:
    the floor is measured in the same run, no separate decoder is started."""
    # Offscreen, as bench_video is meant to run; HOME stays, so GStreamer keeps its registry
    # (bench_video keeps its settings in a scratch folder of its own).
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    data = google_bench_json(a.build, "bench_video", "BM_FollowingPageBesideFloor",
                             timeout=900, env=env)
    load_avg = data.get("context", {}).get("load_avg")
    if load_avg:
        sec.row("load average when bench_video started (its JSON context)",
                " ".join(f"{v:.2f}" for v in load_avg))
    c = next((b for b in data["benchmarks"] if b.get("name") == VIDEO_BENCH), None)
    if c is None:
        names = ", ".join(b.get("name", "?") for b in data["benchmarks"])
        raise Missing(f"bench_video has no {VIDEO_BENCH} (it ran: {names[:160]})")
    if bench_error(c):
        raise Missing(f"{VIDEO_BENCH}: {bench_error(c)}")
    for key in ("client_cpu_pct", "floor_cpu_pct"):
        if key not in c:
            raise Missing(f"{VIDEO_BENCH} reports no {key}")

    def size(w, h):
        return f"{c[w]:.0f} x {c[h]:.0f}" if w in c and h in c else "?"

    stream = size("stream_w", "stream_h")
    cpu, floor_cpu = c["client_cpu_pct"], c["floor_cpu_pct"]
    ratio = c.get("cpu_x_floor", cpu / floor_cpu if floor_cpu > 0 else -1)
    floor_text = f"{floor_cpu:.1f} % (the client's player into its appsink)"
    if ratio is None or ratio < 0:
        sec.missing(f"CPU showing the {stream} stream", "the floor used no CPU", floor_text)
    else:
        sec.row(f"CPU showing the {stream} stream on the following page",
                f"{cpu:.1f} % of a core", floor_text, f"{ratio:.2f} x", "<= 1.5 x",
                verdict(ratio <= 1.5))
    p50, floor_p50 = c.get("latency_p50_ms"), c.get("floor_latency_p50_ms")
    if p50 is None or p50 < 0:
        sec.missing("latency, median", "no latency_p50_ms (no frame stamp read)")
    elif floor_p50 is None or floor_p50 <= 0:
        sec.row("latency, median (stamp to paint)", f"{p50:.1f} ms",
                "no floor_latency_p50_ms", goal="near the floor")
    else:
        sec.row("latency, median (stamp to paint)", f"{p50:.1f} ms",
                f"{floor_p50:.1f} ms (stamp to arrival on the GUI thread)",
                f"{p50 / floor_p50:.2f} x", "near the floor (<= 1.2 x)",
                verdict(p50 <= 1.2 * floor_p50))
    if "latency_p95_ms" in c:
        floor_p95 = c.get("floor_latency_p95_ms")
        sec.row("latency, 95th percentile", f"{c['latency_p95_ms']:.1f} ms (max "
                f"{c.get('latency_max_ms', -1):.0f} ms)",
                f"{floor_p95:.1f} ms" if floor_p95 is not None else "",
                f"{c['latency_p95_ms'] / floor_p95:.2f} x" if floor_p95 else "")
    painted = c.get("painted", 0)
    sec.row("sizes: stream, picture shown (device px), frames delivered",
            f"{stream}; shown {size('shown_w', 'shown_h')}; frames "
            f"{size('frame_w', 'frame_h')}; {painted:.0f} paints, "
            f"{c.get('painted_1to1', 0):.0f} of them 1:1",
            "the floor's frames at the stream's size")
    sec.row("frames a second", f"{c.get('frames_per_s', 0):.1f}",
            f"{c.get('floor_frames_per_s', 0):.1f}")


# ---- goal 2: start ----------------------------------------------------------------------

def probe_figures(path):
    """Every key=value number in a probe's file."""
    figures = {}
    if os.path.exists(path):
        with open(path) as f:
            for word in f.read().split():
                key, eq, value = word.partition("=")
                if eq:
                    try:
                        figures[key] = float(value)
                    except ValueError:
                        pass
    return figures


def floor_start(build, home):
    exe = idle_cost.executables(build)[2]
    if not os.path.exists(exe):
        raise Missing(f"{exe} is not built")
    log = os.path.join(home, "floor-start.txt")
    env = dict(idle_cost.scratch_env(home), NUK_START_PROBE_LOG=log,
               NUK_EXEC_CLOCK_NS=str(time.monotonic_ns()))
    proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    idle_cost.wait_for_file(log, 10)
    proc.kill()
    proc.wait()
    figures = probe_figures(log)
    if os.path.exists(log):
        os.remove(log)
    return figures.get("first_paint_ms")


def floor_series(build, work, kind, runs):
    """The empty window's exec to first paint, runs times: one home (warm) or a new one each."""
    values = []
    warm_home = os.path.join(work, f"floor-{kind}")
    for _ in range(runs):
        if kind == "warm":
            os.makedirs(warm_home, exist_ok=True)
            home = warm_home
        else:
            home = tempfile.mkdtemp(prefix="floor-cold-", dir=work)
        values.append(floor_start(build, home))
    return [v for v in values if v is not None]


def startup_json(a, runs):
    """bench/startup.py's medians: {"warm": {...}, "cold": {...}} from its last line."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "startup.py")
    if not os.path.exists(script):
        raise Missing("no bench/startup.py")
    client_exe, sim_exe, _ = idle_cost.executables(a.build)
    for exe in (client_exe, sim_exe):
        if not os.path.exists(exe):
            raise Missing(f"{exe} is not built")
    # Each start waits up to 30 s for its first row; a start that never comes costs that.
    proc = subprocess.run([sys.executable, script, "--build", a.build, "--runs", str(runs),
                           "--json"], capture_output=True, text=True,
                          timeout=2 * (runs + 1) * 35 + 60)
    lines = proc.stdout.strip().splitlines()
    try:
        result = json.loads(lines[-1])
    except (IndexError, ValueError):
        why = (proc.stderr.strip().splitlines() or lines or ["no output"])[-1]
        raise Missing(f"startup.py gave no JSON (exit {proc.returncode}: {why[:160]})")
    return result


def goal2_start(sec, a):
    runs = a.start_runs or (3 if a.quick else 10)
    work = tempfile.mkdtemp(prefix="goals-start-")
    try:
        # The empty window's starts on either side of the client's, so a change of load
        # between them falls on both; the first warm start fills its home and is not counted.
        # Without nukIdleFloor the client's starts are still measured, without their floor.
        floor_exe = idle_cost.executables(a.build)[2]
        floors = {"warm": [], "cold": []}
        before, after = (runs + 1) // 2, runs // 2
        if not os.path.exists(floor_exe):
            before = after = 0
        floor_series(a.build, work, "warm", min(before, 1))
        for kind in floors:
            floors[kind] += floor_series(a.build, work, kind, before)
        try:
            result = startup_json(a, runs)
        finally:
            for kind in floors:
                floors[kind] += floor_series(a.build, work, kind, after)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def number(series, key):
        value = series.get(key)
        return value if isinstance(value, (int, float)) and value == value else None

    for kind, goal_ms, what in (("warm", 300, "warm start (a home used before)"),
                                ("cold", 1000, "a new user's first start (a new home)")):
        values = floors[kind]
        floor_median = statistics.median(values) if values else None
        floor_text = (f"empty window's first paint: median {floor_median:.0f} ms, max "
                      f"{max(values):.0f} ms of {len(values)}" if values else
                      f"empty window's first paint: not measured ({floor_exe} "
                      + ("wrote nothing)" if os.path.exists(floor_exe) else "is not built)"))
        series = result.get(kind)
        if not series:
            sec.missing(f"exec to first paint, {what}", f"startup.py has no {kind} series",
                        floor_text)
            continue
        load_text = f"load {series.get('load_before', '?')} -> {series.get('load_after', '?')}"
        paint = number(series, "first_paint_ms")
        if paint is None:
            sec.missing(f"exec to first paint, {what}", f"no start of {series.get('runs', 0)} of "
                        f"{runs} gave a first paint ({load_text})", floor_text)
        else:
            sec.row(f"exec to first paint, {what}", f"median {paint:.0f} ms of "
                    f"{series.get('runs', 0)} starts ({load_text})", floor_text,
                    f"{paint / floor_median:.1f} x" if floor_median else "",
                    f"<= {goal_ms:,} ms", verdict(paint <= goal_ms))
        row, window = number(series, "first_row_ms"), number(series, "window_ms")
        if row is None:
            sec.missing(f"exec to first live row, {what}", "no start painted a live row")
        else:
            sec.row(f"exec to first live row, {what}", f"median {row:.0f} ms"
                    + (f" (main window made at {window:.0f} ms)" if window is not None else ""),
                    "", "", "as soon as the server answers")


# ---- callgrind --------------------------------------------------------------------------

CALLGRIND = {}


def callgrind_functions(out):
    """function -> inclusive instructions, from callgrind_annotate."""
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                           "--auto=no", out],
                          capture_output=True, text=True, timeout=300).stdout
    functions = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(?:[^\s:]+:)?(.+?)"
                     r"(?:\s+\[[^\]]*\])?\s*$", line)
        if m:
            functions.setdefault(m.group(2), int(m.group(1).replace(",", "")))
    return functions


def callgrind_total(out):
    """The instructions a profile counted (its totals: line, or else its summary:)."""
    if not os.path.exists(out):
        raise Missing(f"callgrind wrote no {os.path.basename(out)}")
    found = {}
    with open(out) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("summary", "totals") and value.split():
                found[key] = int(value.split()[0])
    if not found:
        raise Missing(f"no totals in {os.path.basename(out)}")
    return max(found.values())


def callgrind_idle(a, athletes):
    """Instructions per 40 s of the idle client and of the empty window, and the client's
    inclusive instructions per function, at athletes live."""
    if athletes in CALLGRIND:
        return CALLGRIND[athletes]
    for tool in ("valgrind", "callgrind_control", "callgrind_annotate"):
        if shutil.which(tool) is None:
            raise Missing(f"no {tool} (scripts/install-deps installs valgrind)")
    warmup = a.callgrind_warmup if a.callgrind_warmup else (30 if a.quick else 60)
    seconds = 10 if a.quick else 40
    work = tempfile.mkdtemp(prefix="goals-callgrind-")
    try:
        outs = [os.path.join(work, "client.out"), os.path.join(work, "floor.out")]

        def prefix(out):
            return ["valgrind", "--tool=callgrind", "--instr-atstart=no",
                    f"--callgrind-out-file={out}"]

        with idle_cost.session(a.build, athletes=athletes, client_prefix=prefix(outs[0]),
                               floor_prefix=prefix(outs[1]), floor_wait=90) as s:
            time.sleep(warmup)
            procs = (s.client, s.floor)
            for p in procs:
                subprocess.run(["callgrind_control", "-i", "on", str(p.pid)],
                               capture_output=True, timeout=60)
            t0 = time.monotonic()
            time.sleep(seconds)
            for p in procs:
                subprocess.run(["callgrind_control", "-i", "off", str(p.pid)],
                               capture_output=True, timeout=60)
            measured = time.monotonic() - t0
            for p in procs:
                idle_cost.stop(p, 120)
        scale = 40.0 / measured
        client, floor = (callgrind_total(o) * scale for o in outs)
        functions = {k: v * scale for k, v in callgrind_functions(outs[0]).items()}
    finally:
        shutil.rmtree(work, ignore_errors=True)
    CALLGRIND[athletes] = (client, floor, functions, measured)
    return CALLGRIND[athletes]


def inclusive(functions, pattern):
    best = None
    for name, count in functions.items():
        if re.search(pattern, name) and (best is None or count > best[1]):
            best = (name, count)
    return best


# ---- goal 3: the overview's update ------------------------------------------------------

# The overview's model update is being reworked (branch model34): bench_overview gains
# changed_repaint and model_and_changed_repaint (the changed cells' repaint through the event
# loop). The first has no model_ prefix and the second names a paint, so neither is taken for
# the model update alone; the update's own function, TmodOverviewModel::UpdatePositions, keeps
# its name there, and TmodOverviewFrame::UpdatePositions is the fallback below.
def goal3_bench(sec, a):
    benches = medians(google_bench(
        a.build, "bench_overview", r"^BM_(ApplyPositionsReply|OverviewTable/model_[a-z_]+)/"
        r"(30|100)$", timing_args(a, "0.3", 3)))
    found = False
    for athletes in (30, 100):
        apply = benches.get(f"BM_ApplyPositionsReply/{athletes}")
        for name, b in sorted(benches.items()):
            m = re.match(rf"BM_OverviewTable/(model_[a-z_]+)/{athletes}$", name)
            if not m or "paint" in m.group(1):  # the model update alone
                continue
            found = True
            if bench_error(b):
                sec.missing(f"{m.group(1)}, {athletes} athletes", bench_error(b))
            elif apply is None:
                sec.missing(f"{m.group(1)}, {athletes} athletes", "no BM_ApplyPositionsReply")
            else:
                ratio = us(b) / us(apply)
                sec.row(f"bench_overview {m.group(1)}, {athletes} athletes", fmt_us(us(b)),
                        f"applying the reply: {fmt_us(us(apply))}", f"{ratio:.2f} x",
                        "<= 1 x", verdict(ratio <= 1.0))
    if not found:
        raise Missing("bench_overview has no BM_OverviewTable/model_* at 30 and 100 athletes")


def goal3_live(sec, a):
    _, _, functions, measured = callgrind_idle(a, 100)
    model = (inclusive(functions, r"TmodOverviewModel::UpdatePositions\(")
             or inclusive(functions, r"TmodOverview\w*::UpdatePositions\("))
    reply = inclusive(functions, r"TnukWebInterfaceClient::ProcessReply\(")
    if not model or not reply:
        raise Missing("no TmodOverview*::UpdatePositions or ProcessReply in the profile")
    ratio = model[1] / reply[1]
    sec.row(f"live client at 100 athletes, callgrind per 40 s ({measured:.0f} s measured):"
            f" {model[0].split('(')[0]}", f"{model[1] / 1e6:.0f} M instructions",
            f"applying the reply ({reply[0].split('(')[0]}): {reply[1] / 1e6:.0f} M",
            f"{ratio:.2f} x", "<= 1 x", verdict(ratio <= 1.0))


# ---- goal 4: the idle overview ----------------------------------------------------------

def goal4_callgrind(sec, a, athletes, goal_m):
    client, floor, _, measured = callgrind_idle(a, athletes)
    sec.row(f"callgrind, idle overview, {athletes} athletes, per 40 s ({measured:.0f} s "
            "measured)", f"{client / 1e6:.0f} M instructions",
            f"empty window: {floor / 1e6:.2f} M", "", f"<= {goal_m} M",
            verdict(client <= goal_m * 1e6))


def idle_args(a, stalls=False):
    if a.quick:
        return types.SimpleNamespace(build=a.build, client="", slow_ms=3000, warmup=8.0,
                                     window=5.0, windows=2 if stalls else 3)
    return types.SimpleNamespace(build=a.build, client="", slow_ms=3000, warmup=15.0,
                                 window=10.0, windows=4 if stalls else 6)


def goal4_cpu(sec, a, athletes, goal_pct):
    rows, _, _ = idle_cost.run(idle_args(a), athletes, "normal", False)
    client = statistics.median(r[0] for r in rows)
    floor = statistics.median(r[1] for r in rows)
    xs = [r[2] for r in rows if r[2] is not None]
    xsrv = f"; X server {statistics.median(xs):.2f} %" if xs else "; X server not found"
    windows = ", ".join(f"{r[0]:.2f}" for r in rows)
    sec.row(f"CPU, idle overview, {athletes} athletes ({len(rows)} windows of "
            f"{idle_args(a).window:.0f} s)", f"{client:.2f} % of a core (windows {windows})"
            f"{xsrv}", f"empty window: {floor:.2f} %", "", f"<= {goal_pct} %",
            verdict(client <= goal_pct))


# ---- goal 5: stalls ---------------------------------------------------------------------

# Branch load34 starts the client's NUK_STALL_PROBE_LOG watch at the event loop's first turn
# (the first paint, each page's first paint and page switches inside it); its line keeps the
# keys below, so only the covered span changes. New keys are shown as they come.
KNOWN_STALL_KEYS = {"worst_stall_ms", "stalls_over_16ms", "ticks", "worst_stall_busy_ms",
                    "worst_stall_queued_ms", "worst_busy_ms", "busy_over_16ms", "close_ms",
                    "slowest_events"}


def stall_fields(text, who):
    """The key=value figures of one probe line: text is "client: ... floor: ..."."""
    client, _, floor = text.partition(" floor: ")
    part = floor if who == "floor" else client.removeprefix("client: ")
    return dict(kv.split("=", 1) for kv in part.split() if "=" in kv)


def num(fields, key):
    try:
        return float(fields[key])
    except (KeyError, ValueError):
        return None


def goal5_run(sec, a, athletes, mode):
    _, close_s, stall = idle_cost.run(idle_args(a, stalls=True), athletes, mode, True)
    c, f = stall_fields(stall, "client"), stall_fields(stall, "floor")
    what = f"{athletes:,} athletes, server {mode}"
    gap, busy = num(c, "worst_stall_ms"), num(c, "worst_busy_ms")
    if gap is None:
        raise Missing(f"the client wrote no stall figures ({what})")
    floor = f"empty window: worst gap {f.get('worst_stall_ms', '?')} ms, " \
            f"{f.get('stalls_over_16ms', '?')} over 16 ms"
    split = (f"worst gap {gap:.1f} ms (own work {c.get('worst_stall_busy_ms', '?')}, waiting "
             f"for a processor {c.get('worst_stall_queued_ms', '?')} ms), "
             f"{c.get('stalls_over_16ms', '?')} over 16 ms; longest own work {busy:.1f} ms")
    if athletes <= 1000:
        ok = gap <= 16 and (busy is None or busy <= 16)
        result = verdict(ok)
        floor_gap = num(f, "worst_stall_ms")
        if not ok and busy is not None and busy <= 16 and floor_gap and floor_gap > 16:
            result = UNDECIDED
        sec.row(f"main-thread stalls, {what}", split, floor, "", "no gap over 16 ms", result)
    else:
        sec.row(f"main-thread work, {what}", split, floor, "",
                "no gap with over 16 ms of own work", verdict(busy is not None and busy <= 16))
    if mode == "slow":
        sec.row(f"closing with answers {idle_args(a).slow_ms / 1000:.0f} s late ({what})",
                f"{close_s * 1000:.0f} ms SIGTERM to process end (shutdown "
                f"{c.get('close_ms', '?')} ms)", "", "", "<= 200 ms", verdict(close_s <= 0.2))
    slowest = c.get("slowest_events")
    if slowest and (gap > 16 or (busy or 0) > 16):
        sec.row(f"slowest event deliveries, {what}", slowest.replace(",", ", "))
    for key in sorted(set(c) - KNOWN_STALL_KEYS):
        value = num(c, key)
        if value is not None and re.search(r"graph|chart", key) and key.endswith("_ms"):
            sec.row(f"{key}, {what}", f"{value:.1f} ms", "", "", "<= 100 ms",
                    verdict(value <= 100))
        elif value is not None and key.endswith("_ms"):
            sec.row(f"{key}, {what}", f"{value:.1f} ms", "", "", "<= 16 ms",
                    verdict(value <= 16))
        else:
            sec.row(f"{key}, {what}", c[key])


def goal5_main_share(sec, a):
    """A positions reply's main-thread share (branch load34's bench_nukWebInterfaceReplies:
    reading moves to the pool, the main thread takes the result over whole)."""
    benches = medians(google_bench(
        a.build, "bench_nukWebInterfaceReplies", r"^BM_(Main|Pool)ShareGetPositions/",
        timing_args(a, "0.3", 3)))
    mains = {n: b for n, b in benches.items() if n.startswith("BM_MainShareGetPositions/")}
    if not mains:
        raise Missing("bench_nukWebInterfaceReplies has no BM_MainShareGetPositions")
    for name, b in sorted(mains.items(), key=lambda nb: int(nb[0].split("/")[1])):
        athletes = int(name.split("/")[1])
        pool = benches.get(f"BM_PoolShareGetPositions/{athletes}")
        sec.row(f"a positions reply's main-thread share, {athletes:,} athletes",
                fmt_us(us(b)), f"pool thread's share: {fmt_us(us(pool))}" if pool else "",
                "", "< 16 ms", verdict(us(b) < 16000))


def goal5_uncovered(sec, a):
    sec.missing("opening the time graph (goal 100 ms), page switches, each page's first paint",
                "the stall probe of this build names none of them (no *graph*/page keys)")


# ---- goal 6: memory ---------------------------------------------------------------------

def goal6_rss(sec, a, athletes):
    minutes = a.memory_minutes if a.memory_minutes else (1.0 if a.quick else 10.0)
    warmup = 15.0 if a.quick else 60.0
    samples, floor_samples = [], []
    with idle_cost.session(a.build, athletes=athletes) as s:
        time.sleep(warmup)
        end = time.monotonic() + minutes * 60
        while time.monotonic() < end:
            if s.client.poll() is not None:
                raise Missing(f"the client ended after {len(samples)} samples "
                              f"(exit {s.client.returncode})")
            samples.append(idle_cost.rss_kib(s.client.pid))
            floor_samples.append(idle_cost.rss_kib(s.floor.pid))
            time.sleep(2.0)
    if len(samples) < 4:
        raise Missing("too few samples")
    k = max(2, len(samples) // 10)
    start, last = statistics.median(samples[:k]), statistics.median(samples[-k:])
    growth = 100.0 * (last - start) / start
    sec.row(f"resident size, {athletes:,} athletes, over {minutes:g} min after {warmup:.0f} s",
            f"{start / 1024:.0f} MiB -> {last / 1024:.0f} MiB (max {max(samples) / 1024:.0f}),"
            f" {growth:+.1f} %", f"empty window: {floor_samples[0] / 1024:.0f} -> "
            f"{floor_samples[-1] / 1024:.0f} MiB", "", "flat within 1 %",
            verdict(abs(growth) <= 1.0))


# Branch load34 adds bench_soak BM_Soak/{10000,40000}/600/1/60 (ten minutes each, with
# rss_spread_pct, busy_stalls_over_16ms, worst_busy_ms): a bench of the data manager alone,
# without the GUI client this section measures; not run here.
def goal6_rss_note(sec, a):
    sec.row("bench_soak's ten-minute resident spread (rss_spread_pct)",
            "not run here: 20 minutes of the data manager without the client (bench/README)")


def goal6_parse(sec, a):
    # Branch load34's BM_ParsePerAthlete/{30,1000,10000,40000} gives the time per athlete as
    # the inverse of items_per_second; where it is built it is shown beside the older rows.
    benches = medians(google_bench(
        a.build, "bench_nukWebInterfaceReplies",
        r"^BM_(ParseGetPositions|RapidJsonDocumentGetPositions)/(30|40000)$"
        r"|^BM_ParsePerAthlete/", timing_args(a, "0.3", 3)))
    per = {int(n.split("/")[1]): b for n, b in benches.items()
           if n.startswith("BM_ParsePerAthlete/") and b.get("items_per_second")}
    if len(per) >= 2:
        ns = {k: 1e9 / b["items_per_second"] for k, b in per.items()}
        spread = max(ns.values()) / min(ns.values())
        sec.row(f"BM_ParsePerAthlete, {min(ns):,} to {max(ns):,} athletes",
                ", ".join(f"{k:,}: {v:.0f} ns" for k, v in sorted(ns.items())), "",
                f"{spread:.2f} x (max / min)", "<= 1.5 x", verdict(spread <= 1.5))
    rows = {}
    for kind in ("ParseGetPositions", "RapidJsonDocumentGetPositions"):
        small, big = benches.get(f"BM_{kind}/30"), benches.get(f"BM_{kind}/40000")
        if small is None or big is None:
            raise Missing(f"no BM_{kind} at 30 and 40000 athletes")
        rows[kind] = (us(small) / 30, us(big) / 40000)
    ours, floor = rows["ParseGetPositions"], rows["RapidJsonDocumentGetPositions"]
    ratio = ours[1] / ours[0]
    sec.row("parse per athlete, 40,000 against 30 athletes", f"{ours[0] * 1000:.0f} ns -> "
            f"{ours[1] * 1000:.0f} ns", f"RapidJSON document: {floor[0] * 1000:.0f} ns -> "
            f"{floor[1] * 1000:.0f} ns ({floor[1] / floor[0]:.2f} x)", f"{ratio:.2f} x",
            "<= 1.5 x", verdict(ratio <= 1.5))


# ---- goal 7: the measuring itself -------------------------------------------------------

def file_state(path):
    try:
        st = os.stat(path)
        return (st.st_size, st.st_mtime_ns)
    except FileNotFoundError:
        return None


def goal7_scripts(sec, a, ini_before):
    ini = os.path.splitext(idle_cost.executables(a.build)[0])[0] + ".ini"
    same = file_state(ini) == ini_before
    sec.row("the ini beside the build's executable", "unchanged by this run" if same
            else "changed by this run", "", "", "untouched", verdict(same))
    if not idle_cost.STARTS:
        # No section started the windows: one short session shows how they start.
        idle_cost.run(types.SimpleNamespace(build=a.build, client="", slow_ms=3000, warmup=3.0,
                                            window=2.0, windows=1), 30, "normal", False)
    first = sum(1 for s in idle_cost.STARTS if s["floor_painted_first"])
    sec.row("empty window painted before the client started", f"in {first} of "
            f"{len(idle_cost.STARTS)} sessions", "", "", "in every session",
            verdict(first == len(idle_cost.STARTS)))
    xs = [s["xserver"] for s in idle_cost.STARTS]
    found = sum(1 for x in xs if x)
    sec.row("the X server's CPU counted beside the client's", f"X server found in {found} of "
            f"{len(xs)} sessions (DISPLAY {os.environ.get('DISPLAY', 'unset')})", "", "",
            "in every session", verdict(found == len(xs)))


def goal7_replies(sec, a):
    benches = medians(google_bench(
        a.build, "bench_nukWebInterfaceReplies",
        r"^(Floor|FloorInSitu|ParseAndApply|ParseAndApplyChanging)/",
        timing_args(a, a.min_time, a.repetitions)))
    cases = [n.split("/", 1)[1] for n in benches if n.startswith("ParseAndApply/")]
    if not any(n.startswith("FloorInSitu/") for n in benches):
        sec.missing("RapidJSON's in-situ parse", "no FloorInSitu/ in bench_nukWebInterfaceReplies")
    for reply in cases:
        same, floor = benches[f"ParseAndApply/{reply}"], benches.get(f"Floor/{reply}")
        changing = benches.get(f"ParseAndApplyChanging/{reply}")
        insitu = benches.get(f"FloorInSitu/{reply}")
        if floor is None:
            sec.missing(f"{reply}", "no Floor/ beside it")
            continue
        ours = changing or same
        floor_text = f"document {fmt_us(us(floor))}"
        ratio = f"{us(ours) / us(floor):.2f}"
        if insitu:
            floor_text += f", in situ {fmt_us(us(insitu))}"
            ratio += f" / {us(ours) / us(insitu):.2f} in situ"
        figure = f"{fmt_us(us(ours))}"
        if changing:
            figure += (f" (the same text again: {fmt_us(us(same))}, changing "
                       f"{us(changing) / us(same):.2f} x that)")
        # The figures are what this goal asks to be shown; 2 x the document is the reply
        # readers' earlier goal, shown beside them but not this goal's verdict. The players'
        # list is loaded once per preparation, not every second: no goal.
        goal, result = ("", INFO) if reply.startswith("GetPlayers/") else (
            "earlier goal: <= 2 x the document",
            "within 2 x" if us(ours) / us(floor) <= 2 else "over 2 x")
        sec.row(f"{reply}: parse + apply" + (", values changing" if changing else ""), figure,
                floor_text, ratio, goal, result)


# ---- the run ----------------------------------------------------------------------------

GOALS = {
    1: ("Video page within 1.5 x its decode floor",
        "The client's CPU showing the camera simulator's stream on the following page, beside"
        " the client's own player decoding it into an appsink in the same run; latency near"
        " its floor."),
    2: ("A first screen within 300 ms of exec warm, within 1 s on a new user's first start",
        "Exec to first paint and to the first live row (bench/startup.py, medians), beside the"
        " empty window's exec to first paint."),
    3: ("The overview's model update costs no more than applying the reply",
        "bench_overview's model update beside the application of the same reply, and the"
        " live client's instructions for both."),
    4: ("Idle overview at half today's instructions",
        "Instructions per 40 s of the idle overview (<= 180 M at 30 athletes, <= 300 M at"
        " 100) beside the empty window; CPU <= 1 % of a core."),
    5: ("No main-thread stall over 16 ms up to 1,000 athletes, no reply's handling over"
        " 16 ms of main-thread work at any size",
        "The event-loop probe of the client beside the empty window's, at the same time."),
    6: ("Memory bounded at any size",
        "Resident size flat within 1 % at 10,000 and 40,000 athletes; parse time per athlete"
        " within 1.5 x from 30 to 40,000."),
    7: ("The measuring scripts measure the client alone",
        "A copy of the client with its own ini, the empty window first, the X server counted;"
        " replies whose values change beside RapidJSON's document and in-situ parses."),
}


def run_goal(number, a, ini_before):
    title, goal = GOALS[number]
    with Section(number, title, goal) as sec:
        if number == 1:
            sec.measure("bench_video", goal1_video, a)
        elif number == 2:
            sec.measure("start-up", goal2_start, a)
        elif number == 3:
            sec.measure("bench_overview, model update beside apply", goal3_bench, a)
            sec.measure("live client at 100 athletes under callgrind", goal3_live, a)
        elif number == 4:
            for athletes, goal_m in ((30, 180), (100, 300)):
                sec.measure(f"callgrind, idle overview, {athletes} athletes", goal4_callgrind,
                            a, athletes, goal_m)
            for athletes, goal_pct in ((30, 1.0), (100, 1.5)):
                sec.measure(f"CPU, idle overview, {athletes} athletes", goal4_cpu, a,
                            athletes, goal_pct)
        elif number == 5:
            for athletes, mode in ((30, "normal"), (30, "slow"), (30, "offline"),
                                   (30, "garbage"), (1000, "normal"), (10000, "normal"),
                                   (40000, "normal")):
                sec.measure(f"stalls, {athletes:,} athletes, server {mode}", goal5_run, a,
                            athletes, mode)
            sec.measure("a reply's main-thread share", goal5_main_share, a)
            sec.measure("the time graph and page switches", goal5_uncovered, a)
        elif number == 6:
            for athletes in (10000, 40000):
                sec.measure(f"resident size, {athletes:,} athletes", goal6_rss, a, athletes)
            sec.measure("parse per athlete", goal6_parse, a)
            sec.measure("bench_soak", goal6_rss_note, a)
        elif number == 7:
            sec.measure("the measuring scripts", goal7_scripts, a, ini_before)
            sec.measure("replies", goal7_replies, a)
        return sec.result()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-test", help="build directory")
    parser.add_argument("--quick", action="store_true",
                        help="shorter measurements throughout (rougher figures)")
    parser.add_argument("--goals", default="1,2,3,4,5,6,7",
                        help="comma-separated goal numbers to measure (default all)")
    parser.add_argument("--memory-minutes", type=float, default=0,
                        help="minutes of resident-size samples per size (10; --quick 1)")
    parser.add_argument("--start-runs", type=int, default=0,
                        help="starts of each kind, warm and new home (10; --quick 3)")
    parser.add_argument("--callgrind-warmup", type=float, default=0,
                        help="seconds under callgrind before counting (60; --quick 30)")
    parser.add_argument("--min-time", default="0.3", help="benchmark_min_time of the reply bench")
    parser.add_argument("--repetitions", type=int, default=3)
    a = parser.parse_args()
    a.build = os.path.abspath(a.build)
    try:
        goals = sorted({int(g) for g in a.goals.split(",") if g.strip()})
    except ValueError:
        parser.error("--goals takes numbers such as 1,3,5")
    unknown = [g for g in goals if g not in GOALS]
    if unknown:
        parser.error(f"no goal {unknown[0]}: the goals are 1 to {len(GOALS)}")

    ini_before = file_state(os.path.splitext(idle_cost.executables(a.build)[0])[0] + ".ini")
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    print(f"# Every goal beside its floor{' (--quick)' if a.quick else ''}\n\n{started}; build "
          f"{a.build}; {os.cpu_count()} cores; load average {load()}")
    results = {}
    for number in goals:
        try:
            results[number] = run_goal(number, a, ini_before)
        except Exception as e:  # noqa: BLE001 - the next goal still runs
            print(f"\ngoal {number} broke off: {type(e).__name__}: {e}", flush=True)
            results[number] = MISSING
    print(f"\n## Summary\n\nload average at the end: {load()}\n")
    for number, result in results.items():
        print(f"- goal {number}, {GOALS[number][0]}: {result}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
