#!/usr/bin/python3
"""Chat benchmark: VELKA against the bare WebKitGTK program opening the service's app directly,
with the demo service running as a live chat (a service worker, an event stream with one message
a second), alternated round by round, a fresh HOME each round.

For each program and round: exec, and the time until the app's first script report reaches the
service (ready); the service's times of the boot page's probe and of the app's document request
beside it. Once the app's worker and stream are up, the service asks the page to focus its message
field (the same synthetic focus for both programs); just before it and 3 s after it the proportional (PSS)
and private (USS) memory of every process of the tree; then, for IDLE seconds with the chat
running, the CPU time and the context switches (each one a wakeup) of the tree. Prints the
medians, the per-process table and one line
`ratio velka/direct: ready R, PSS P, USS U`. Usage (bench/chat/run.sh builds everything and calls
this):

    run.py --velka BUILD/velka --bare BUILD/bench_bare_webview --port P --cert-dir D [--rounds 11]
"""
import argparse
import datetime
import json
import os
import shutil
import signal
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench", "startup"))
from run import BenchSession, port_taken, process_tree  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# Short names of the engine's processes, as /proc/PID/comm spells them (cut at 15 characters).
KINDS = {"WebKitWebProces": "web", "WebKitNetworkPr": "network", "bwrap": "sandbox", "xdg-dbus-proxy": "dbus-proxy"}


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def memory_by_process(pid):
    """[(kind, PSS KiB, USS KiB)] for each process of the tree; the kinds numbered in pid order."""
    rows, counts = [], {}
    for current in process_tree(pid):
        comm = read(f"/proc/{current}/comm").strip()
        kind = "host" if current == pid else KINDS.get(comm, comm)
        counts[kind] = counts.get(kind, 0) + 1
        pss = uss = 0
        for line in read(f"/proc/{current}/smaps_rollup").splitlines():
            if line.startswith("Pss:"):
                pss += int(line.split()[1])
            elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                uss += int(line.split()[1])
        rows.append((f"{kind} {counts[kind]}" if kind != "host" else kind, pss, uss))
    return rows


def activity_of_tree(pid):
    """CPU seconds and context switches summed over every thread of the tree."""
    cpu_ticks = switches = 0
    for current in process_tree(pid):
        try:
            threads = os.listdir(f"/proc/{current}/task")
        except OSError:
            continue
        for thread in threads:
            stat = read(f"/proc/{current}/task/{thread}/stat")
            if stat:
                fields = stat.rsplit(")", 1)[1].split()
                cpu_ticks += int(fields[11]) + int(fields[12])
            for line in read(f"/proc/{current}/task/{thread}/status").splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    switches += int(line.split()[1])
    return cpu_ticks / CLOCK_TICKS, switches


class ServiceLog:
    def __init__(self, path, port):
        self.m_path = path
        self.m_port = port
        self.m_tls = ssl.create_default_context()
        self.m_tls.check_hostname = False
        self.m_tls.verify_mode = ssl.CERT_NONE

    def entries(self):
        # The service may be writing a line right now: only the lines it has ended count.
        complete = read(self.m_path).split("\n")[:-1]
        return [json.loads(line) for line in complete if line.strip()]

    def wait_for(self, since, matches, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for entry in self.entries()[since:]:
                if matches(entry):
                    return entry
            time.sleep(0.005)
        raise RuntimeError("the service saw nothing of the kind within %ds" % timeout)

    def request_focus(self):
        request = urllib.request.Request(f"https://localhost:{self.m_port}/__demo/enfoca", data=b"", method="POST")
        urllib.request.urlopen(request, context=self.m_tls, timeout=5).close()


def event_of(kind):
    return lambda entry: entry["path"] == "/__demo/event" and (entry.get("event") or {}).get("kind") == kind


def since_start(entry, started_wall):
    return (datetime.datetime.fromisoformat(entry["time"]) - started_wall).total_seconds() * 1000


def measure(command, env, log, idle_seconds, timeout=30):
    since = len(log.entries())
    started_wall = datetime.datetime.now(datetime.timezone.utc)
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        ready = since_start(log.wait_for(since, event_of("load"), timeout), started_wall)
        entries = log.entries()[since:]
        probe = next((since_start(e, started_wall) for e in entries if e["path"] == "/app/manifest.webmanifest"), None)
        document = next(since_start(e, started_wall) for e in entries if e["path"] == "/app/")
        worker = log.wait_for(since, event_of("chat-worker"), timeout)
        if "error" in worker["event"]:
            raise RuntimeError("the app's service worker failed: " + worker["event"]["error"])
        log.wait_for(since, event_of("chat-stream"), timeout)
        before_focus = memory_by_process(process.pid)
        log.request_focus()
        log.wait_for(since, event_of("chat-focus"), timeout)
        time.sleep(3)
        memory = memory_by_process(process.pid)
        cpu_before, switches_before = activity_of_tree(process.pid)
        time.sleep(idle_seconds)
        cpu_after, switches_after = activity_of_tree(process.pid)
        return {"ready": ready, "probe": probe, "document": document, "memory": memory, "before_focus": before_focus,
                "cpu_ms_per_s": (cpu_after - cpu_before) * 1000 / idle_seconds,
                "wakeups_per_s": (switches_after - switches_before) / idle_seconds}
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--velka", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert-dir", required=True)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--idle", type=float, default=10, help="seconds of chat over which CPU and wakeups are taken")
    parser.add_argument("--lang", default="es_ES.UTF-8", help="the locale of both programs")
    parser.add_argument("--spelling", default="es_ES", help="the direct load's spelling dictionaries, as VELKA "
                                                            "picks them for the locale (comma-separated)")
    parser.add_argument("--velka-env", action="append", default=[], help="NAME=VALUE for VELKA")
    parser.add_argument("--bare-env", action="append", default=[], help="NAME=VALUE for the direct load")
    args = parser.parse_args()
    if port_taken(args.port):
        sys.exit("port %d is taken (a demo service left by another run?); BENCH_PORT moves the bench" % args.port)

    work = tempfile.mkdtemp(prefix="velka-chat-bench-")
    log_path = os.path.join(work, "demo.jsonl")
    log = ServiceLog(log_path, args.port)
    results = {"velka": [], "direct": []}
    load = os.getloadavg()
    try:
        with BenchSession(args.port, args.cert_dir, log_path, ["--chat"]) as (display, bus_address):
            for round_number in range(args.rounds):
                for name in ("velka", "direct") if round_number % 2 == 0 else ("direct", "velka"):
                    home = tempfile.mkdtemp(dir=work)
                    env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": display, "NO_AT_BRIDGE": "1",
                           "DBUS_SESSION_BUS_ADDRESS": bus_address, "LANG": args.lang}
                    if name == "velka":
                        command = [args.velka]
                        env.update(item.split("=", 1) for item in args.velka_env)
                    else:
                        # The program's own web view settings: sandbox on, no acceleration, spelling
                    # in the user's language.
                        command = [args.bare, work, os.path.join(home, "data"), os.path.join(args.cert_dir, "cert.pem"),
                                   "localhost"]
                        env.update({"BARE_URL": f"https://localhost:{args.port}/app/", "BARE_SANDBOX": "1",
                                    "BARE_ACCELERATION": "never", "BARE_SPELL": args.spelling})
                        env.update(item.split("=", 1) for item in args.bare_env)
                    results[name].append(measure(command, env, log, args.idle))
                    shutil.rmtree(home, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load = tuple(round((a + b) / 2, 2) for a, b in zip(load, os.getloadavg()))

    print(f"{args.rounds} rounds, alternated; load average (1, 5, 15 min) {load[0]}, {load[1]}, {load[2]} "
          f"on {os.cpu_count()} CPUs")
    print(f"{'program':8} {'ready':>7} {'probe':>7} {'doc':>7} {'PSS':>7} {'USS':>7} {'procs':>6} "
          f"{'CPU':>9} {'wakeups':>9}   (medians; ms from exec, MiB, CPU ms/s, wakeups/s)")
    medians = {}
    for name, samples in results.items():
        m = {
            "ready": median(s["ready"] for s in samples),
            "probe": median(s["probe"] for s in samples),
            "document": median(s["document"] for s in samples),
            "pss": median(sum(row[1] for row in s["memory"]) for s in samples) / 1024,
            "uss": median(sum(row[2] for row in s["memory"]) for s in samples) / 1024,
            "procs": median(len(s["memory"]) for s in samples),
            "cpu": median(s["cpu_ms_per_s"] for s in samples),
            "wakeups": median(s["wakeups_per_s"] for s in samples),
        }
        medians[name] = m
        print(f"{name:8} {m['ready']:7.0f} {m['probe']:7.0f} {m['document']:7.0f} {m['pss']:7.1f} {m['uss']:7.1f} "
              f"{m['procs']:6.0f} {m['cpu']:9.1f} {m['wakeups']:9.1f}")
        print("         ready all: " + ", ".join(f"{s['ready']:.0f}" for s in samples))
        print("         PSS/USS all: " + ", ".join(f"{sum(r[1] for r in s['memory']) / 1024:.0f}/"
                                                   f"{sum(r[2] for r in s['memory']) / 1024:.0f}" for s in samples))

    print(f"\n{'process':14} {'velka PSS':>10} {'USS':>7} {'direct PSS':>11} {'USS':>7}   "
          f"(medians over the rounds that have the process, MiB; n = rounds)")
    kinds = []
    for samples in results.values():
        for s in samples:
            kinds.extend(row[0] for row in s["memory"] if row[0] not in kinds)
    for kind in kinds:
        cells = []
        for name in ("velka", "direct"):
            rows = [row for s in results[name] for row in s["memory"] if row[0] == kind]
            if rows:
                cells.append(f"{median(r[1] for r in rows) / 1024:10.1f} {median(r[2] for r in rows) / 1024:7.1f}"
                             + (f" n={len(rows)}" if len(rows) != args.rounds else ""))
            else:
                cells.append(f"{'-':>10} {'-':>7}")
        print(f"{kind:14} {cells[0]} {cells[1]}")

    # Rounds alternate the order, so the ratio of each round's pair cancels most of the load.
    paired = {key: median(v[key] / d[key] for v, d in zip(results["velka"], results["direct"]))
              for key in ("ready",)}
    for key, index in (("pss", 1), ("uss", 2)):
        paired[key] = median(sum(r[index] for r in v["memory"]) / sum(r[index] for r in d["memory"])
                             for v, d in zip(results["velka"], results["direct"]))
    print("host before the focus (USS MiB, medians): " + ", ".join(
        f"{name} {median(row[2] for s in samples for row in s['before_focus'] if row[0] == 'host') / 1024:.1f}"
        for name, samples in results.items()))
    velka, direct = medians["velka"], medians["direct"]
    print(f"\nidle with the chat running: CPU velka/direct {velka['cpu']:.1f}/{direct['cpu']:.1f} ms/s, "
          f"wakeups {velka['wakeups']:.1f}/{direct['wakeups']:.1f} per s")
    print(f"ratio velka/direct: ready {velka['ready'] / direct['ready']:.3f}, PSS {velka['pss'] / direct['pss']:.3f}, "
          f"USS {velka['uss'] / direct['uss']:.3f}   (targets <= 1.03, 1.05, 1.05)")
    print(f"median of the rounds' ratios: ready {paired['ready']:.3f}, PSS {paired['pss']:.3f}, USS {paired['uss']:.3f}")


if __name__ == "__main__":
    sys.exit(main())
