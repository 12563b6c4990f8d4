"""The pieces of an end-to-end run: a private X display, a private session bus, the demo service
and the program under test, each started by a fixture and stopped with everything it spawned.

conftest.py turns them into fixtures; test files use the fixtures and the X helpers below.
"""

import ctypes
import json
import os
import re
import signal
import socket
import ssl
import subprocess
import time
import urllib.request

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", ".."))
DEMO_SERVER = os.path.join(REPOSITORY, "demo", "server.py")
MAKE_CERT = os.path.join(REPOSITORY, "demo", "make-cert.sh")
SYSTEM_PYTHON = "/usr/bin/python3"


class HarnessError(AssertionError):
    pass


def wait_until(predicate, timeout, what, interval=0.05):
    """Calls predicate until it returns something true and returns that, or fails after timeout
    seconds, naming what was awaited."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def descendants(pid):
    """Every living process below pid, found through the parent links in /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as file:
                stat = file.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields after the last ")" do not.
        fields = stat[stat.rindex(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
    found = []
    pending = [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as file:
            stat = file.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def stop_process_tree(process, grace=5.0):
    """Ends a process started in its own session, its process group and any descendant that
    left the group, first with SIGTERM, then with SIGKILL."""
    if process is None:
        return
    strays = descendants(process.pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        for pid in strays:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            if process.poll() is not None and not any(alive(pid) for pid in strays):
                return
            time.sleep(0.05)
    process.wait(timeout=grace)


class Display:
    """A private Xvfb server; the server itself picks a free display number (-displayfd). By
    default an X server resets when its last client leaves and refuses connections while it does,
    so a program started again at once would find no display: -noreset keeps it up."""

    def __init__(self, width=1920, height=1080):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
        )
        os.close(write_end)
        try:
            number = self.read_display_number(read_end)
        except BaseException:
            stop_process_tree(self.process)
            raise
        finally:
            os.close(read_end)
        self.name = ":%d" % number

    def read_display_number(self, fd):
        text = b""
        deadline = time.monotonic() + 15
        while not text.endswith(b"\n"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise HarnessError("Xvfb did not start")
            chunk = os.read(fd, 16)
            if not chunk:
                raise HarnessError("Xvfb ended before it had a display")
            text += chunk
        return int(text.strip())

    def stop(self):
        stop_process_tree(self.process)


class WaylandCompositor:
    """A private headless weston (no X server, no rendering) with its desktop shell, listening on
    a socket of its own in the runtime folder given."""

    def __init__(self, runtime_dir, width=1920, height=1080):
        self.name = "velka-wayland-%d" % os.getpid()
        self.log_path = os.path.join(runtime_dir, self.name + ".log")
        socket_path = os.path.join(runtime_dir, self.name)
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=" + self.name, "--no-config", "--idle-time=0",
             "--width=%d" % width, "--height=%d" % height, "--log=" + self.log_path],
            env={"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": runtime_dir},
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
        )
        try:
            wait_until(lambda: self.running() and os.path.exists(socket_path), 15, "weston's socket")
        except BaseException:
            self.stop()
            raise

    def running(self):
        if self.process.poll() is not None:
            raise HarnessError("weston ended: " + self.log())
        return True

    def log(self):
        try:
            with open(self.log_path, errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def stop(self):
        stop_process_tree(self.process)


class SessionBus:
    """A private D-Bus session bus daemon."""

    def __init__(self):
        output = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            capture_output=True,
            text=True,
            check=True,
            timeout=15,
        ).stdout.split()
        self.address = output[0]
        self.pid = int(output[1])

    def stop(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                return
            try:
                wait_until(lambda: not alive(self.pid), 5, "the session bus to end")
                return
            except HarnessError:
                continue


def bus_name_has_owner(bus_address, name):
    result = subprocess.run(["gdbus", "call", "--address", bus_address, "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                            capture_output=True, text=True, timeout=10)
    return result.stdout.strip() == "(true,)"


def accessible_apps(bus_address, home):
    """What the accessibility bus shows: a list of {"name", "nodes": [[role, name], ...]}, one for
    each application, read by tests/e2e/atspi_tree.py."""
    script = os.path.join(os.path.dirname(os.path.realpath(__file__)), "atspi_tree.py")
    result = subprocess.run([SYSTEM_PYTHON, script], capture_output=True, text=True, timeout=60,
                            env={"PATH": "/usr/bin:/bin", "HOME": home, "DBUS_SESSION_BUS_ADDRESS": bus_address,
                                 "XDG_RUNTIME_DIR": os.path.join(home, ".runtime")})
    if result.returncode != 0:
        raise HarnessError("reading the accessibility tree failed: " + result.stderr)
    return json.loads(result.stdout)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def make_certificate(folder):
    subprocess.run([MAKE_CERT, folder], check=True, capture_output=True, timeout=60)
    return folder


class DemoService:
    """demo/server.py on loopback with the given certificate; it can be stopped and started
    again on the same port and log, to play a service that goes away and comes back."""

    def __init__(self, cert_dir, port, folder):
        self.cert = os.path.join(cert_dir, "cert.pem")
        self.key = os.path.join(cert_dir, "key.pem")
        self.port = port
        self.origin = "https://localhost:%d" % port
        self.log_path = os.path.join(folder, "demo-requests.jsonl")
        self.state_dir = os.path.join(folder, "demo-state")
        self.output_path = os.path.join(folder, "demo-output.txt")
        self.m_tls = ssl.create_default_context(cafile=self.cert)
        self.process = None

    def start(self):
        if self.process is not None:
            raise HarnessError("the demo service is already running")
        with open(self.output_path, "ab") as output:
            self.process = subprocess.Popen(
                [SYSTEM_PYTHON, DEMO_SERVER, "--port", str(self.port), "--cert", self.cert, "--key", self.key,
                 "--log", self.log_path, "--state", self.state_dir],
                stdin=subprocess.DEVNULL,
                stdout=output,
                stderr=subprocess.STDOUT,
                start_new_session=True,
            )
        wait_until(self.answers, 15, "the demo service on port %d" % self.port)
        return self

    def answers(self):
        if self.process.poll() is not None:
            with open(self.output_path, errors="replace") as output:
                raise HarnessError("the demo service ended: " + output.read())
        try:
            self.get("/__demo/requests")
            return True
        except OSError:
            return False

    def stop(self):
        stop_process_tree(self.process)
        self.process = None

    def get(self, path):
        with urllib.request.urlopen(self.origin + path, context=self.m_tls, timeout=5) as response:
            return response.read()

    def requests(self):
        """Everything the service has logged: one dict per request, events with their body."""
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.endswith("\n")]

    def events(self, kind=None):
        found = [entry["event"] for entry in self.requests() if entry["path"] == "/__demo/event" and entry.get("event")]
        return [event for event in found if kind is None or event.get("kind") == kind]

    def wait_for_request(self, predicate, timeout=20, what="a request"):
        """Waits for a logged request for which predicate(entry) is true, and returns it."""
        return wait_until(lambda: next((e for e in self.requests() if predicate(e)), None), timeout,
                          what + " in the demo log")

    def wait_for_path(self, path, timeout=20):
        return self.wait_for_request(lambda entry: entry["path"] == path, timeout, "a request for " + path)

    def wait_for_event(self, kind, predicate=lambda event: True, timeout=20):
        return wait_until(lambda: next((e for e in self.events(kind) if predicate(e)), None), timeout,
                          "a %r event in the demo log" % kind)


class LocaleStore:
    """Locales compiled on demand for languages that the system has not generated, so that a
    run with LANG=es_ES.UTF-8 is a Spanish run on any machine. Its folder goes into LOCPATH."""

    def __init__(self, folder):
        self.m_folder = folder
        self.m_installed = {name.lower().replace("-", "") for name in
                            subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()}

    def locpath_for(self, lang):
        """The LOCPATH that makes lang usable, or None when the system already has it."""
        name, _, charset = lang.partition(".")
        if name in ("C", "POSIX") or lang.lower().replace("-", "") in self.m_installed:
            return None
        target = os.path.join(self.m_folder, lang)
        if not os.path.isdir(target):
            result = subprocess.run(["localedef", "-i", name, "-f", charset or "UTF-8", target],
                                    capture_output=True, text=True, timeout=60)
            if not os.path.isdir(target):
                raise HarnessError("cannot compile the locale %s: %s" % (lang, result.stderr))
        return self.m_folder


def clean_environment(home, display, bus_address, lang="es_ES.UTF-8", extra=None):
    """The whole environment of a run: only what the program is meant to read."""
    environment = {
        "PATH": "/usr/bin:/bin",
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, ".runtime"),
        "TMPDIR": os.path.join(home, "tmp"),
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": bus_address,
        "NO_AT_BRIDGE": "1",
        "LANG": lang,
    }
    # A value of None leaves the variable out (a run without an X display).
    for name, value in (extra or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return environment


class ProgramRun:
    """One launch of a program with its output captured in files."""

    def __init__(self, command, environment, folder, number):
        self.command = command
        self.stdout_path = os.path.join(folder, "run%d-stdout.txt" % number)
        self.stderr_path = os.path.join(folder, "run%d-stderr.txt" % number)
        with open(self.stdout_path, "wb") as stdout, open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                command,
                env=environment,
                cwd=environment["HOME"],
                stdin=subprocess.DEVNULL,
                stdout=stdout,
                stderr=stderr,
                start_new_session=True,
            )
        self.pid = self.process.pid

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def wait(self, timeout=20):
        """The exit status, once the program has ended by itself within timeout seconds."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("%s still runs after %.1f s" % (self.command[0], timeout))

    def running(self):
        return self.process.poll() is None

    def stop(self):
        stop_process_tree(self.process)


# X helpers. Each takes the display name, so that nothing reads the harness's own DISPLAY.

def x_run(display, arguments, timeout=10):
    environment = {"PATH": "/usr/bin:/bin", "DISPLAY": display}
    return subprocess.run(arguments, env=environment, capture_output=True, text=True, timeout=timeout)


def find_windows(display, name="^VELKA$", timeout=20):
    """The ids of the visible windows whose title matches the regular expression, waiting up to
    timeout seconds for the first one. xdotool gives up with an X error when a window goes away
    while it walks the tree (a window of a launch that is ending): that search is tried again."""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        try:
            result = x_run(display, ["xdotool", "search", "--sync", "--onlyvisible", "--name", name], max(left, 0.1))
        except subprocess.TimeoutExpired:
            raise HarnessError("no window named %r appeared within %.1f s" % (name, timeout))
        ids = [int(line) for line in result.stdout.split()]
        if ids:
            return ids
        if "BadWindow" not in result.stderr or time.monotonic() >= deadline:
            raise HarnessError("xdotool found no window named %r: %s" % (name, result.stderr))
        time.sleep(0.05)


def find_window(display, name="^VELKA$", timeout=20):
    ids = find_windows(display, name, timeout)
    if len(ids) != 1:
        raise HarnessError("expected one window named %r, found %d" % (name, len(ids)))
    return ids[0]


def window_geometry(display, window):
    """(x, y, width, height) of a window on the root window, from xwininfo."""
    output = x_run(display, ["xwininfo", "-id", str(window)]).stdout
    value = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                       ("width", "Width"), ("height", "Height")):
        match = re.search(r"^\s*%s:\s+(-?\d+)" % re.escape(label), output, re.MULTILINE)
        if not match:
            raise HarnessError("xwininfo said nothing of %s: %s" % (label, output))
        value[key] = int(match.group(1))
    return value["x"], value["y"], value["width"], value["height"]


def size_hints(display, window):
    """The window's WM_NORMAL_HINTS as a dict of (width, height) pairs: "minimum", "maximum"..."""
    output = x_run(display, ["xprop", "-id", str(window), "WM_NORMAL_HINTS"]).stdout
    hints = {}
    for kind, width, height in re.findall(r"program specified (\w+) size: (\d+) by (\d+)", output):
        hints[kind] = (int(width), int(height))
    return hints


def active_window(display):
    """The window the window manager calls active, or None."""
    output = x_run(display, ["xdotool", "getactivewindow"]).stdout.strip()
    return int(output) if output.isdigit() else None


def focus(display, window):
    """Activates a window through the window manager and waits until it is the active one."""
    x_run(display, ["xdotool", "windowactivate", "--sync", str(window)])
    wait_until(lambda: active_window(display) == window, 10, "the window to have the focus")


def screenshot(display, path):
    """Writes a PNG of the whole screen."""
    result = x_run(display, ["import", "-window", "root", path], timeout=30)
    if result.returncode != 0:
        raise HarnessError("import failed: " + result.stderr)
    return path


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(display, window):
    """Asks a window to close the way a window manager's close button does: a WM_DELETE_WINDOW
    client message (xdotool of this Debian has no such command)."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise HarnessError("cannot open display " + display)
    try:
        event = _XEvent()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event)):
            raise HarnessError("XSendEvent failed")
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)
