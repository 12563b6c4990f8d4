"""One test's Wine: an X display with a window manager, a fresh copy of the template prefix and its
wine server, kept up for the whole test so that each program starts warm, and everything stopped
at the end."""
import os
import shutil
import subprocess

WINE64 = "/usr/lib/wine/wine64"
# How long a Wine command of the set-up may take on a slow machine.
SETUP_SECONDS = 60


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def start_display(width=1280, height=1024):
    """Xvfb on a display number that it picks itself, so that parallel tests never race for one;
    returns the process and the display's name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = os.read(read_end, 16).decode().strip()
    os.close(read_end)
    return xvfb, f":{number}"


class WineSession:
    def __init__(self, root):
        self.root = root
        self.prefix = root / "prefix"
        self.processes = []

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
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=SETUP_SECONDS)
        self.run("cmd.exe", "/c", "exit")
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
        process = subprocess.Popen([WINE64, *map(str, arguments)], env={**self.env, **(env or {})}, cwd=cwd,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.processes.append(process)
        return process

    def registry_set(self, key, value):
        """Sets the default value of a registry key."""
        self.run("reg", "add", key, "/ve", "/d", value, "/f")
