"""One test's Wine: an X display with a window manager, a fresh copy of the template prefix and its
wine server, kept up for the whole test so that each program starts warm, and everything stopped
at the end."""
import os
import random
import shutil
import subprocess

WINE64 = "/usr/lib/wine/wine64"
# How long a Wine command of the set-up may take on a slow machine.
SETUP_SECONDS = 60


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def displays_in_use():
    """Display numbers with an X socket in this network namespace, abstract ones included: a
    server in another mount namespace (another /tmp) holds its abstract socket here all the
    same, and clients would reach it first."""
    used = set()
    with open("/proc/net/unix", encoding="utf-8", errors="replace") as sockets:
        for line in sockets:
            name = line.split()[-1]
            if "/tmp/.X11-unix/X" in name:
                used.add(name.rsplit("X", 1)[1])
    return used


def start_display(width=1280, height=1024):
    """Xvfb on a display number that no server uses, tried from a random start so that parallel
    tests rarely meet; a number taken in between makes Xvfb end at once, and the next is tried.
    Returns the process and the display's name."""
    number = random.randrange(100, 900)
    for _ in range(100):
        number += 1
        if str(number) in displays_in_use() or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                                 f"{width}x{height}x24", "-nolisten", "tcp"], pass_fds=[write_end],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as ready:
            answer = ready.read(16).strip()
        if answer == str(number) and xvfb.poll() is None:
            return xvfb, f":{number}"
        xvfb.wait()
    raise RuntimeError("no free X display")


class WineSession:
    def __init__(self, root):
        self.root = root
        self.prefix = root / "prefix"
        self.processes = []
        self.started = 0

    def __enter__(self):
        self.xvfb, self.display = start_display()
        # Title bars, focus and minimizing need a window manager; without one Wine also waits for
        # each hidden window to be withdrawn.
        self.window_manager = subprocess.Popen(["openbox"], env={**os.environ, "DISPLAY": self.display},
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copytree(os.environ["VELKA_WINE_TEMPLATE"], self.prefix, symlinks=True)
        self.env = {**os.environ, "WINEPREFIX": str(self.prefix), "WINEDEBUG": "-all", "DISPLAY": self.display,
                    "WINEDLLOVERRIDES": "mscoree,mshtml="}
        users = [p for p in (self.prefix / "drive_c" / "users").iterdir() if p.name != "Public" and not p.is_symlink()]
        self.home = users[0]
        # A server that stays up between the test's programs, and the prefix's services started
        # once, with their output away from the test's pipes.
        for command in (["wineserver", "-p"], [WINE64, "cmd.exe", "/c", "exit"]):
            subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True, timeout=SETUP_SECONDS)
        return self

    def __exit__(self, *exception):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=SETUP_SECONDS)
        for process in self.processes:
            try:
                process.wait(timeout=SETUP_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=SETUP_SECONDS)
        self.window_manager.terminate()
        self.xvfb.terminate()
        self.window_manager.wait()
        self.xvfb.wait()

    def run(self, *arguments, env=None, check=True):
        result = subprocess.run([WINE64, *map(str, arguments)], env={**self.env, **(env or {})}, capture_output=True,
                                timeout=SETUP_SECONDS, stdin=subprocess.DEVNULL)
        if check:
            assert result.returncode == 0, result
        return result

    def start(self, *arguments, env=None, cwd=None):
        """Starts a program; its standard error goes to a file (process.stderr_path): a pipe would
        stay open as long as any Wine process that the program started."""
        self.started += 1
        stderr_path = self.root / f"stderr-{self.started}.txt"
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen([WINE64, *map(str, arguments)], env={**self.env, **(env or {})}, cwd=cwd,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        process.stderr_path = stderr_path
        self.processes.append(process)
        return process

    def registry_set(self, key, value):
        """Sets the default value of a registry key."""
        self.run("reg", "add", key, "/ve", "/d", value, "/f")
