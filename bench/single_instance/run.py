#!/usr/bin/python3
"""Second-launch benchmark: with VELKA running on a private display and session bus, a later
launch hands over and the first window takes the focus. For RUNS launches (default 20) it
measures the time from the later launch's exec to the first window having the focus (targets:
median <= 150 ms, and at most twice the baseline below) and the later process's own wall time. Then, with the first instance stopped
(SIGSTOP), it measures STOPPED_RUNS later launches (default 3): each must end by itself within
the hand-off's 10 s limit and a start-up. The baseline, measured in the same
run and alternated with the program's launches round by round, is `gdbus call` sending the same
hand-off straight to the running instance: the cost of a process that does nothing but the D-Bus
call. On Linux the program started is the launcher, which hands over without loading the engine. The floor is the wall time of a program that
only links the same web engine and toolkit and ends at once (linked_floor.cpp, compiled here).

Usage: bench/single_instance/run.py PROGRAM   (or VELKA_BIN=PROGRAM bench/single_instance/run.py)
"""

import ctypes
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import harness  # noqa: E402

RUNS = int(os.environ.get("RUNS", "20"))
STOPPED_RUNS = int(os.environ.get("STOPPED_RUNS", "3"))


class FocusWatcher:
    """Reads the X input focus through Xlib, cheaply enough to poll every millisecond."""

    def __init__(self, display):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        self.xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = self.xlib.XOpenDisplay(display.encode())
        if not self.connection:
            raise SystemExit("cannot open " + display)

    def focus(self):
        window = ctypes.c_ulong()
        revert = ctypes.c_int()
        self.xlib.XGetInputFocus(self.connection, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def focus_root(self):
        self.xlib.XSetInputFocus(self.connection, self.xlib.XDefaultRootWindow(self.connection), 1, 0)
        self.xlib.XSync(self.connection, 0)

    def close(self):
        self.xlib.XCloseDisplay(self.connection)


def instance_name():
    """The application identifier: the name that the running instance holds on the bus. A build
    with another identifier names it in VELKA_APP_ID."""
    configured = os.environ.get("VELKA_APP_ID")
    if configured:
        return configured
    with open(os.path.join(harness.REPOSITORY, "config", "velka.json"), encoding="utf-8") as file:
        return json.load(file)["identifier"]


def measure(command, environment, watcher, window):
    """(ms from exec to the window's focus, ms of the launched process's wall time)."""
    watcher.focus_root()
    if watcher.focus() == window:
        raise SystemExit("the window kept the focus")
    start = time.monotonic()
    process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    focused = None
    ended = None
    while focused is None or ended is None:
        now = time.monotonic()
        if focused is None and watcher.focus() == window:
            focused = now
        if ended is None and process.poll() is not None:
            ended = now
            if process.returncode != 0:
                raise SystemExit("%s ended with %d" % (command[0], process.returncode))
        if now - start > 15:
            process.kill()
            raise SystemExit("no focus within 15 s")
        time.sleep(0.0005)
    return (focused - start) * 1000, (ended - start) * 1000


def build_floor(folder):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "linked_floor.cpp")
    binary = os.path.join(folder, "linked_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
                           capture_output=True, text=True, check=True).stdout.split()
    subprocess.run(["g++", "-O2", source, "-o", binary] + flags, check=True)
    return binary


def wall_time(command, environment):
    start = time.monotonic()
    subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return (time.monotonic() - start) * 1000


def summary(name, samples):
    return "%-44s median %7.1f ms   min %7.1f   max %7.1f" % (name, statistics.median(samples), min(samples), max(samples))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("VELKA_BIN")
    if not program:
        raise SystemExit(__doc__)
    program = os.path.abspath(program)
    if not shutil.which("gdbus"):
        raise SystemExit("gdbus is missing")

    display = harness.Display()
    bus = harness.SessionBus()
    home = tempfile.mkdtemp(prefix="velka-bench-")
    first = None
    try:
        for part in (".local/share", ".local/state", ".config", ".cache", "tmp"):
            os.makedirs(os.path.join(home, part))
        environment = harness.clean_environment(home, display.name, bus.address,
                                                extra={"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
        first = harness.ProgramRun([program], environment, home, 0)
        window = harness.find_window(display.name)
        harness.wait_until(lambda: first.running(), 5, "the first instance")
        name = instance_name()
        path = "/" + name.replace(".", "/") + "/SingleInstance"
        watcher = FocusWatcher(display.name)

        # A warm-up launch of each kind, so that both measure with the files in the page cache.
        baseline_command = ["gdbus", "call", "--address", bus.address, "--dest", name, "--object-path", path,
                            "--method", name + ".SingleInstance.HandOff", "1543", "[byte 0x2f]"]
        measure([program], environment, watcher, window)
        measure(baseline_command, environment, watcher, window)

        to_focus, wall, baseline_focus, baseline_wall = [], [], [], []
        for _ in range(RUNS):
            focus_ms, wall_ms = measure([program], environment, watcher, window)
            to_focus.append(focus_ms)
            wall.append(wall_ms)
            focus_ms, wall_ms = measure(baseline_command, environment, watcher, window)
            baseline_focus.append(focus_ms)
            baseline_wall.append(wall_ms)
        watcher.close()

        os.kill(first.pid, signal.SIGSTOP)
        try:
            stopped = [wall_time([program], environment) for _ in range(STOPPED_RUNS)]
        finally:
            os.kill(first.pid, signal.SIGCONT)
        floor_binary = build_floor(home)
        wall_time([floor_binary], environment)
        floor = [wall_time([floor_binary], environment) for _ in range(RUNS)]

        print("second launch, %d runs" % RUNS)
        print(summary("exec -> first window focused (target <= 150)", to_focus))
        print(summary("second process wall time", wall))
        print(summary("baseline gdbus hand-off: exec -> focused", baseline_focus))
        print(summary("baseline gdbus hand-off: wall time", baseline_wall))
        print(summary("floor: a program linking the engine, wall", floor))
        print(summary("first instance stopped: later launch, wall", stopped))
        print("ratio to baseline (exec -> focused, target <= 2): %.2f"
              % (statistics.median(to_focus) / statistics.median(baseline_focus)))
        print("above the floor (exec -> focused minus floor): %.1f ms" % (statistics.median(to_focus) - statistics.median(floor)))
        if not first.running():
            raise SystemExit("the first instance ended during the benchmark")
    finally:
        if first is not None:
            first.stop()
        bus.stop()
        display.stop()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
