#!/usr/bin/python3
"""Start-up benchmark: VELKA against a bare WebKitGTK program that shows the same boot page from
a custom scheme, alternated in one run.

For each program and round: a fresh HOME, exec, and the time until the boot page's probe reaches
the demo service (the page's script runs at the end of the document, right after its first
layout, so this is the moment the page is on screen); then 2 s idle and the proportional set
size (PSS) of the whole process tree, the web engine's processes included. Prints the medians
and the ratios. Usage (bench/startup/run.sh builds everything and calls this):

    run.py --velka BUILD/velka --bare BUILD/bench_bare_webview --assets DIR --port P --cert-dir D
"""
import argparse
import datetime
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def process_tree(pid):
    """pid and all its descendants, in the order of their process ids."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return sorted(found)


def memory_of_tree(pid):
    """Sums of Pss and of private memory (Uss) over pid and all its descendants, in KiB."""
    pss, uss = 0, 0
    for current in process_tree(pid):
        try:
            with open(f"/proc/{current}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                        uss += int(line.split()[1])
        except OSError:
            pass
    return pss, uss


def probes(log_path):
    try:
        with open(log_path) as f:
            return [json.loads(line) for line in f if '"/app/manifest.webmanifest"' in line]
    except OSError:
        return []


def measure(command, env, log_path, timeout=30):
    seen = len(probes(log_path))
    started_wall = datetime.datetime.now(datetime.timezone.utc)
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        while time.monotonic() - started < timeout:
            found = probes(log_path)
            if len(found) > seen:
                arrived = datetime.datetime.fromisoformat(found[seen]["time"])
                elapsed_ms = (arrived - started_wall).total_seconds() * 1000
                break
            time.sleep(0.005)
        else:
            raise RuntimeError(f"no probe from {command[0]} within {timeout}s")
        time.sleep(2)
        pss_kib, uss_kib = memory_of_tree(process.pid)
        return elapsed_ms, pss_kib, uss_kib
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


class BenchSession:
    """A private display, session bus and demo service for one benchmark run; entering it gives
    the display's name and the bus's address."""

    def __init__(self, port, cert_dir, log_path, demo_options=()):
        self.m_port = port
        self.m_cert_dir = cert_dir
        self.m_log_path = log_path
        self.m_demo_options = list(demo_options)

    def __enter__(self):
        display = ":%d" % (200 + os.getpid() % 500)
        self.m_xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.m_bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                    capture_output=True, text=True, check=True).stdout.split()
        self.m_demo = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "demo", "server.py"),
                                        "--port", str(self.m_port), "--cert", os.path.join(self.m_cert_dir, "cert.pem"),
                                        "--key", os.path.join(self.m_cert_dir, "key.pem"), "--log", self.m_log_path]
                                       + self.m_demo_options, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        return display, self.m_bus[0]

    def __exit__(self, *exception):
        self.m_demo.terminate()
        os.kill(int(self.m_bus[1]), signal.SIGTERM)
        self.m_xvfb.terminate()
        return False


def port_taken(port):
    """A service left on the port would answer the probes in place of this run's demo service."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--velka", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert-dir", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--bare-env", action="append", default=[], help="NAME=VALUE for the bare program")
    args = parser.parse_args()
    if port_taken(args.port):
        sys.exit("port %d is taken (a demo service left by another run?); BENCH_PORT moves the bench" % args.port)

    work = tempfile.mkdtemp(prefix="velka-bench-")
    log_path = os.path.join(work, "demo.jsonl")
    results = {"velka": [], "bare": []}
    try:
        with BenchSession(args.port, args.cert_dir, log_path) as (display, bus_address):
            for round_number in range(args.rounds):
                for name in ("velka", "bare") if round_number % 2 == 0 else ("bare", "velka"):
                    home = tempfile.mkdtemp(dir=work)
                    env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": display, "NO_AT_BRIDGE": "1",
                           "DBUS_SESSION_BUS_ADDRESS": bus_address, "LANG": "es_ES.UTF-8"}
                    if name == "velka":
                        command = [args.velka]
                    else:
                        command = [args.bare, args.assets, os.path.join(home, "data"),
                                   os.path.join(args.cert_dir, "cert.pem"), "localhost"]
                        env.update(item.split("=", 1) for item in args.bare_env)
                    results[name].append(measure(command, env, log_path))
                    shutil.rmtree(home, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"{'program':8} {'start (ms)':>12} {'PSS (MiB)':>10} {'USS (MiB)':>10}   (medians of {args.rounds} rounds)")
    medians = {}
    for name, samples in results.items():
        start = statistics.median(s[0] for s in samples)
        pss = statistics.median(s[1] for s in samples) / 1024
        uss = statistics.median(s[2] for s in samples) / 1024
        medians[name] = (start, pss, uss)
        print(f"{name:8} {start:12.0f} {pss:10.1f} {uss:10.1f}   all: "
              + ", ".join(f"{s[0]:.0f}ms/{s[1] / 1024:.0f}/{s[2] / 1024:.0f}MiB" for s in samples))
    velka, bare = medians["velka"], medians["bare"]
    print(f"ratio velka/bare: start {velka[0] / bare[0]:.3f} (target <= 1.05), "
          f"PSS {velka[1] / bare[1]:.3f} (target <= 1.05), USS {velka[2] / bare[2]:.3f} (target <= 1.05)")
    # On Linux the program is the launcher and the program library beside it.
    files = [args.velka]
    library = os.path.join(os.path.dirname(args.velka), "libvelka-program.so")
    if os.path.exists(library):
        files.append(library)
    size = sum(os.path.getsize(file) for file in files)
    stripped_size = 0
    stripped = os.path.join(work + "-strip")
    for file in files:
        subprocess.run(["strip", "-o", stripped, file], check=True)
        stripped_size += os.path.getsize(stripped)
        os.remove(stripped)
    print(f"velka size ({' + '.join(os.path.basename(file) for file in files)}): {size / 1024:.0f} KiB, "
          f"stripped {stripped_size / 1024:.0f} KiB (target <= 2048 KiB)")


if __name__ == "__main__":
    sys.exit(main())
