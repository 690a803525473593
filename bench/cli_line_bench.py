#!/usr/bin/env python3
"""tessmar-cli against the paced simulated loader: how close an upgrade comes
to what the line itself allows, and what the program costs while it waits.

    bench/cli_line_bench.py BUILD_DIR [--kib 64] [--rates 57600,115200] [--sizes 256,20]

For each line rate and Data Size it upgrades an image of KIB KiB three ways:
fast timing on one port, exact timing on one port, and fast timing on four
ports at once (four simulators, one tessmar-cli with four -p). Each run's
time (`seconds` of its --json object) is set against the wire limit: the
characters that actually crossed the line, sent and received, at 10 bits
each. The characters are counted from the program's --trace file and the
requests cross-checked with the simulator's --log. Every delivered image is
compared with the file.

Then the idle cost: tessmar-cli's CPU time (all of its threads, from
/proc/PID/task/*/schedstat) while its ports are open and nothing arrives,
an upgrade against a loader that never answers, on one port and on four.

Exit status 1 when a target is missed or a run goes wrong.
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# Targets: wall time over wire limit.
FAST_TARGET = {256: 1.10, 20: 1.30}
FOUR_PORT_TARGET = {256: 1.15}
IDLE_CPU_TARGET = 1.0  # percent of one core

TRACE_LINE = re.compile(r"^\s*([0-9.]+) (\S+) ([<>]) (.*)$")
TRACE_TOKEN = re.compile(r"<LF>|<CR>|<[0-9A-F]{2}>|.", re.S)
SIM_LOG_LINE = re.compile(r"^rate=(\d+) cmd=(\S+) seq=(-?\d+) crc=(\w+) answered=(\w+) ?(.*)$")


def trace_chars(path):
    """{port: [sent, received]} characters, from a --trace file."""
    counts = {}
    for line in Path(path).read_text(errors="replace").splitlines():
        m = TRACE_LINE.match(line)
        if not m:
            continue
        n = len(TRACE_TOKEN.findall(m.group(4)))
        c = counts.setdefault(m.group(2), [0, 0])
        c[0 if m.group(3) == ">" else 1] += n
    return counts


def median_exchange_ratio(path, port, rate):
    """The median over the exchanges (one request to the next) of their time
    over their characters' wire time: the ratio without the stalls a busy
    machine adds to a few of them."""
    sends = []  # [time, characters of the request and the answers after it]
    for line in Path(path).read_text(errors="replace").splitlines():
        m = TRACE_LINE.match(line)
        if not m or m.group(2) != port:
            continue
        n = len(TRACE_TOKEN.findall(m.group(4)))
        if m.group(3) == ">":
            sends.append([float(m.group(1)), n])
        elif sends:
            sends[-1][1] += n
    ratios = sorted((b[0] - a[0]) / (a[1] * 10.0 / rate) for a, b in zip(sends, sends[1:]) if a[1])
    return ratios[len(ratios) // 2] if ratios else None


def sim_log_chars(path):
    """Characters of the requests the simulator took off the line (frames
    are logged without their LF and CR; raw bytes as hex pairs)."""
    total = 0
    for line in Path(path).read_text(errors="replace").splitlines():
        m = SIM_LOG_LINE.match(line)
        if not m:
            continue
        text = m.group(6)
        total += len(text.split()) - 1 if m.group(2) == "raw" else len(text) + 2
    return total


class Sim:
    """One paced loader_sim on its own pty, in folder `work`."""

    def __init__(self, exe, work, faults=()):
        self.work = Path(work)
        self.work.mkdir(parents=True, exist_ok=True)
        self.link = self.work / "line"
        self.image = self.work / "delivered"
        self.log = self.work / "frames.log"
        path_file = self.work / "path"
        args = [exe, "--pace", "--link", str(self.link), "--path-file", str(path_file),
                "--image", str(self.image), "--log", str(self.log)]
        for f in faults:
            args += ["--fault", f]
        self.out = open(self.work / "sim.out", "wb")
        self.proc = subprocess.Popen(args, stdout=self.out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not (path_file.exists() and path_file.stat().st_size > 0):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("loader_sim did not start: " + (self.work / "sim.out").read_text())
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()

    def delivered_matches(self, image_bytes, data_size):
        """The image as the loader stored it: the file, then filler up to a
        whole packet."""
        if not self.image.exists():
            return False
        got = self.image.read_bytes()
        whole = -(-len(image_bytes) // data_size) * data_size
        return len(got) == whole and got[:len(image_bytes)] == image_bytes


def cli_env(work):
    env = dict(os.environ)
    # The resume points go to a state folder of the bench's own.
    env["XDG_STATE_HOME"] = str(Path(work) / "state")
    env.pop("TERM", None)
    return env


def run_upgrade(cli, sims, rate, size, timing, image, work, timeout):
    trace = Path(work) / "trace.txt"
    args = [cli]
    for s in sims:
        args += ["-p", str(s.link)]
    args += ["-b", str(rate), "--timing", timing, "--json", "--trace", str(trace),
             "upgrade", str(image), "--size", str(size)]
    started = time.monotonic()
    proc = subprocess.run(args, cwd=work, env=cli_env(work), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    wall = time.monotonic() - started
    objects = {}
    for line in proc.stdout.decode(errors="replace").splitlines():
        if line.startswith("{"):
            o = json.loads(line)
            objects[o.get("port")] = o
    chars = trace_chars(trace) if trace.exists() else {}
    rows = []
    for s in sims:
        port = str(s.link)
        o = objects.get(port, {})
        sent, received = chars.get(port, [0, 0])
        wire = (sent + received) * 10.0 / rate
        seconds = o.get("seconds")
        up = o.get("upgrade") or {}
        problems = []
        if proc.returncode != 0 or not o.get("ok"):
            err = (o.get("error") or {}).get("message") or proc.stderr.decode(errors="replace").strip()[-200:]
            problems.append(f"exit {proc.returncode}: {err}")
        if up.get("size") not in (None, len(image.read_bytes())):
            problems.append(f"upgrade.size {up.get('size')}")
        if not s.delivered_matches(image.read_bytes(), size):
            problems.append("delivered image differs")
        logged = sim_log_chars(s.log) if s.log.exists() else 0
        if sent and logged != sent:
            problems.append(f"trace sent {sent} chars, simulator took {logged}")
        rows.append({"port": port, "seconds": seconds, "wall": wall, "sent": sent, "received": received,
                     "wire": wire, "ratio": (seconds / wire) if seconds and wire else None,
                     "median": median_exchange_ratio(trace, port, rate) if trace.exists() else None,
                     "packets": up.get("packets_sent"), "resends": up.get("resends"),
                     "problems": problems})
    return rows


def thread_cpu_ns(pid):
    """{tid: (name, ns on a CPU)} for every live thread of `pid`."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            ns = int(Path(f"/proc/{pid}/task/{tid}/schedstat").read_text().split()[0])
            name = Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
        except (OSError, ValueError, IndexError):
            continue
        out[tid] = (name, ns)
    return out


def idle_cpu(cli, exe_sim, ports, timing, image, work):
    """An upgrade against loaders that never answer a write packet: the
    program sends, then waits out its ticks with the ports open. Its CPU from
    the first sample (0.5 s in, ports open) to the last one before it ends."""
    sims = [Sim(exe_sim, Path(work) / f"sim{i}", faults=["silent,cmd=41,times=0"]) for i in range(ports)]
    try:
        args = [cli]
        for s in sims:
            args += ["-p", str(s.link)]
        args += ["-b", "115200", "--timing", timing, "--json", "upgrade", str(image), "--size", "256"]
        proc = subprocess.Popen(args, cwd=work, env=cli_env(work), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        first_t, first = time.monotonic(), thread_cpu_ns(proc.pid)
        last_t, last = first_t, first
        deadline = first_t + 60
        while proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
            sample = thread_cpu_ns(proc.pid)
            if proc.poll() is not None:
                break
            last_t, last = time.monotonic(), sample
        if proc.poll() is None:
            proc.kill()
        proc.wait()
    finally:
        for s in sims:
            s.stop()
    span = last_t - first_t
    # Threads present at both samples; one that came or went in between
    # counts from its own samples.
    per_thread = []
    for tid, (name, ns) in last.items():
        before = first.get(tid, (name, 0))[1]
        per_thread.append((name, tid, (ns - before) / 1e9))
    total = sum(t[2] for t in per_thread)
    return {"ports": ports, "span": span, "cpu": total,
            "percent": 100.0 * total / span if span > 0 else None,
            "threads": sorted(per_thread, key=lambda t: -t[2])}


def fmt(v, layout):
    width = int(re.match(r"\d*", layout).group() or 0)
    return format(v, layout) if isinstance(v, (int, float)) else "-".rjust(width)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build_dir")
    ap.add_argument("--kib", type=int, default=64, help="image size in KiB (default 64)")
    ap.add_argument("--rates", default="57600,115200")
    ap.add_argument("--sizes", default="256,20")
    ap.add_argument("--timings", default="fast,exact,four", help="which runs (default fast,exact,four)")
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    args = ap.parse_args()

    build = Path(args.build_dir).resolve()
    cli = build / "cli" / "tessmar-cli"
    sim = build / "tools" / "loader_sim" / "loader_sim"
    for f in (cli, sim):
        if not os.access(f, os.X_OK):
            sys.exit(f"cli_line_bench: missing {f} (build first)")
    rates = [int(r) for r in args.rates.split(",")]
    sizes = [int(s) for s in args.sizes.split(",")]
    timings = args.timings.split(",")

    work_root = Path(tempfile.mkdtemp(prefix="tessmar-cli-bench."))
    image = work_root / "bench.enc"
    image.write_bytes(os.urandom(args.kib * 1024))
    size_bytes = args.kib * 1024

    print(f"== tessmar-cli on the paced simulated loader: {args.kib} KiB upgrades "
          f"(work folder {work_root})")
    print("   ratio = seconds (the run's --json) / wire limit ((sent + received characters) x 10 bit / rate);")
    print("   median = the median exchange (request to next request) over its own wire time")
    print(f"   load average at the start: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores")
    header = (f"{'rate':>6} {'size':>4} {'run':<6} {'port':<6} {'seconds':>8} {'wire s':>8} {'sent':>7} "
              f"{'recvd':>7} {'pkts':>5} {'resend':>6} {'median':>6} {'ratio':>6}  target")
    print(header)
    print("-" * len(header))
    failures = 0
    n = 0
    for rate in rates:
        for size in sizes:
            packets = -(-size_bytes // size)
            for timing in timings:
                n += 1
                work = work_root / f"run{n}"
                work.mkdir()
                ports = 4 if timing == "four" else 1
                sims = [Sim(sim, work / f"sim{i}") for i in range(ports)]
                # Generous: a write packet waits at most 21 ticks of 5 ms when
                # all goes well, plus the line itself.
                expected = packets * (23 + 2 * size + 23) * 10.0 / rate
                timeout = 120 + 3 * expected + packets * 0.25
                try:
                    rows = run_upgrade(str(cli), sims, rate, size, "exact" if timing == "exact" else "fast",
                                       image, work, timeout)
                except subprocess.TimeoutExpired:
                    rows = [{"port": str(s.link), "problems": [f"no end within {timeout:.0f} s"]} for s in sims]
                finally:
                    for s in sims:
                        s.stop()
                target = (FOUR_PORT_TARGET if timing == "four" else FAST_TARGET if timing == "fast" else {})
                limit = target.get(size)
                for i, r in enumerate(rows):
                    verdict = ""
                    if r["problems"]:
                        verdict = "FAIL (" + "; ".join(r["problems"]) + ")"
                        failures += 1
                    elif limit is not None:
                        ok = r["ratio"] is not None and r["ratio"] <= limit
                        verdict = f"{'PASS' if ok else 'FAIL'} (<= {limit:.2f}x)"
                        failures += 0 if ok else 1
                    else:
                        verdict = "(no target)"
                    port = f"p{i + 1}" if ports > 1 else "1"
                    print(f"{rate:>6} {size:>4} {timing:<6} {port:<6} {fmt(r.get('seconds'), '8.2f')} "
                          f"{fmt(r.get('wire'), '8.2f')} {fmt(r.get('sent'), '7d')} {fmt(r.get('received'), '7d')} "
                          f"{fmt(r.get('packets'), '5d')} {fmt(r.get('resends'), '6d')} {fmt(r.get('median'), '6.3f')} "
                          f"{fmt(r.get('ratio'), '6.3f')}  {verdict}", flush=True)

    print()
    print("== idle: tessmar-cli's CPU while its ports are open and nothing arrives "
          "(an upgrade whose packets are never answered)")
    for ports, timing in ((1, "fast"), (1, "exact"), (4, "fast")):
        work = work_root / f"idle{ports}{timing}"
        work.mkdir()
        r = idle_cpu(str(cli), str(sim), ports, timing, image, work)
        ok = r["percent"] is not None and r["percent"] < IDLE_CPU_TARGET and r["span"] >= 1.0
        failures += 0 if ok else 1
        if r["span"] < 1.0:
            print(f"   {ports} port(s), {timing}: the program waited only {r['span']:.2f} s, too short to measure  FAIL")
            continue
        print(f"   {ports} port(s), {timing}: {fmt(r['cpu'] * 1000, '.1f')} ms CPU in {r['span']:.2f} s = "
              f"{fmt(r['percent'], '.3f')} % of a core  {'PASS' if ok else 'FAIL'} (< {IDLE_CPU_TARGET:g} %)")
        busiest = ", ".join(f"{name}/{tid} {cpu * 1000:.1f} ms" for name, tid, cpu in sorted(r["threads"], key=lambda t: int(t[1])))
        print(f"      threads in order of creation: {busiest}")

    if not args.keep:
        # Our own mkdtemp folder, nothing else.
        if work_root.name.startswith("tessmar-cli-bench.") and work_root.parent == Path(tempfile.gettempdir()):
            subprocess.run(["rm", "-rf", "--", str(work_root)])
    print(f"   load average at the end: {os.getloadavg()[0]:.2f}")
    print()
    print(f"== {'all targets met' if failures == 0 else f'{failures} target(s) missed or run(s) wrong'}")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
