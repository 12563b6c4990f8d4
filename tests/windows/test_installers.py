"""Both installers under Wine, each test in a fresh copy of the template prefix: a silent install
puts the program, the uninstaller, the Start-menu shortcut and the uninstall entry where they
belong; the installed program starts; the updater's command lines install and start the program
again with its arguments; uninstalling removes everything that was installed.

Environment (set by tests/windows/CMakeLists.txt): VELKA_SETUP, VELKA_MSI, VELKA_WINE_TEMPLATE,
VELKA_PROGRAM_KIND (program: the real velka.exe; stand-in: tests/windows/stand_in.cpp, which
records its installer kind and arguments), VELKA_SHELL_EXECUTE, VELKA_APP_ID, VELKA_PRODUCT_NAME,
VELKA_VERSION, VELKA_MAKER, VELKA_WXS and VELKA_MSI_FILES (the package's source and files).
"""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import uuid

import pytest

from wine_session import start_display, windows_path

ENV = os.environ
APP_ID = ENV["VELKA_APP_ID"]
PRODUCT = ENV["VELKA_PRODUCT_NAME"]
VERSION = ENV["VELKA_VERSION"]
STAND_IN = ENV["VELKA_PROGRAM_KIND"] == "stand-in"
WINE64 = "/usr/lib/wine/wine64"
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
# The program's toast activator, as the program computes it (platform/windows/toast_activator.h).
TOAST_ACTIVATOR = "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, APP_ID + ".toast-activator")).upper()
ACTIVATOR_KEY = "HKCU\\Software\\Classes\\CLSID\\" + TOAST_ACTIVATOR
INSTALLED_FILES = ["velka.exe", "WebView2Loader.dll", "licenses/webview2/LICENSE.txt", "licenses/libsodium/copyright"]
# How long an installer, or the program it starts, may take under Wine on a slow machine.
WAIT_SECONDS = 60


@pytest.fixture(scope="session")
def display():
    """Xvfb with openbox: the installed program and the passive installers show windows."""
    xvfb, name = start_display()
    openbox = subprocess.Popen(["openbox"], env={**ENV, "DISPLAY": name},
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    yield name
    openbox.terminate()
    xvfb.terminate()
    openbox.wait()
    xvfb.wait()


class Wine:
    def __init__(self, root, display):
        self.prefix = root / "prefix"
        shutil.copytree(ENV["VELKA_WINE_TEMPLATE"], self.prefix, symlinks=True)
        self.record = root / "record.txt"
        self.started = []
        self.env = {**ENV, "WINEPREFIX": str(self.prefix), "WINEDEBUG": "-all", "DISPLAY": display,
                    "WINEDLLOVERRIDES": "mscoree,mshtml=", "VELKA_STAND_IN_RECORD": windows_path(self.record)}
        users = [p for p in (self.prefix / "drive_c" / "users").iterdir() if p.name != "Public" and not p.is_symlink()]
        self.home = users[0]
        self.install_dir = self.home / "AppData" / "Local" / "Programs" / PRODUCT
        self.shortcut = self.home / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / f"{PRODUCT}.lnk"

    def run(self, *args, env=None, check=True):
        result = subprocess.run([WINE64, *map(str, args)], env={**self.env, **(env or {})}, capture_output=True,
                                timeout=WAIT_SECONDS)
        if check:
            assert result.returncode == 0, result
        return result

    def start(self, *args):
        self.started.append(subprocess.Popen([WINE64, *map(str, args)], env=self.env,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def shell_execute(self, file, parameters):
        """Starts an installer as the updater does (ShellExecuteW, the whole parameter string)."""
        return self.run(ENV["VELKA_SHELL_EXECUTE"], env={"VELKA_SHELL_EXECUTE_FILE": file,
                                                         "VELKA_SHELL_EXECUTE_PARAMETERS": parameters})

    def registry(self, key):
        result = self.run("reg", "query", key, "/s", check=False)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""

    def wait_until(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        pytest.fail(f"timed out waiting for {what}")

    def program_processes(self):
        found = []
        for entry in pathlib.Path("/proc").iterdir():
            try:
                line = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace")
                environment = (entry / "environ").read_bytes()
            except (OSError, ValueError):
                continue
            if "velka.exe" in line.lower() and f"WINEPREFIX={self.prefix}".encode() in environment:
                found.append(line)
        return found

    def wait_for_program(self, kind, arguments):
        """The installed program has started with these arguments (and, being the stand-in,
        recorded this installer kind)."""
        if STAND_IN:
            self.wait_until(self.record.exists, "the program to start")
            assert self.record.read_text(encoding="utf-8").split("\n")[:-1] == [f"kind={kind}", *arguments]
            self.record.unlink()
        else:
            # Without the WebView2 runtime the program shows its missing-runtime dialog and waits.
            self.wait_until(self.program_processes, "the program to start")
            self.wait_for_window("^Error$")
            self.run("taskkill", "/f", "/im", "velka.exe", check=False)

    def wait_for_window(self, name):
        """A top-level window of this name exists. One search at a time: a search fails with an X
        error (BadWindow) when a window it is reading goes away meanwhile, as Wine's do at start."""
        def found():
            search = subprocess.run(["xdotool", "search", "--name", name], env=self.env, capture_output=True,
                                    timeout=WAIT_SECONDS)
            return search.returncode == 0 and search.stdout.strip()
        self.wait_until(found, f"a window named {name}")

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        for process in self.started:
            process.wait(timeout=WAIT_SECONDS)


@pytest.fixture
def wine(display):
    with tempfile.TemporaryDirectory(prefix="velka-installer-test-") as root:
        wine = Wine(pathlib.Path(root), display)
        yield wine
        wine.close()


def assert_installed(wine):
    for name in INSTALLED_FILES:
        assert (wine.install_dir / name).is_file(), name
    assert not (wine.install_dir / "licenses" / "googletest").exists()
    assert wine.shortcut.is_file()


def assert_removed(wine):
    assert not wine.install_dir.exists(), sorted(str(p) for p in wine.install_dir.rglob("*"))
    assert not wine.shortcut.exists()


# ------------------------------------------------------------------------------------------------
# NSIS

def test_nsis_silent_install_entry_shortcut_and_uninstall(wine):
    wine.run(ENV["VELKA_SETUP"], "/S")
    assert_installed(wine)
    assert (wine.install_dir / "uninstall.exe").is_file()
    # The shortcut's AppUserModelID cannot be seen here: Wine's shell link takes the property and
    # saves the file without it.
    entry = wine.registry(f"{UNINSTALL_KEY}\\{APP_ID}")
    for value in (f"DisplayName    REG_SZ    {PRODUCT}", f"DisplayVersion    REG_SZ    {VERSION}",
                  f"Publisher    REG_SZ    {ENV['VELKA_MAKER']}", "uninstall.exe"):
        assert value in entry, entry

    wine.start(wine.install_dir / "velka.exe")
    wine.wait_for_program("nsis", [])
    # A click on a toast after the program has ended: COM starts the program as the toast
    # activator's local server. Windows reads the user's classes (HKCU\Software\Classes) as part
    # of HKEY_CLASSES_ROOT; Wine's COM reads the machine's alone, so the test copies the key there.
    server = wine.registry(ACTIVATOR_KEY + "\\LocalServer32")
    command = server.split("REG_SZ", 1)[-1].strip()
    assert command == f'"C:\\users\\{wine.home.name}\\AppData\\Local\\Programs\\{PRODUCT}\\velka.exe"', server
    wine.run("reg", "add", f"HKLM\\Software\\Classes\\CLSID\\{TOAST_ACTIVATOR}\\LocalServer32", "/ve", "/d", command, "/f")
    wine.start(ENV["VELKA_TOAST_CLICK"], TOAST_ACTIVATOR)
    wine.wait_for_program("nsis", ["-Embedding"])

    # The uninstaller copies itself away and runs from there: wait for what it removes.
    wine.run(wine.install_dir / "uninstall.exe", "/S")
    wine.wait_until(lambda: not wine.install_dir.exists(), "the uninstaller")
    assert_removed(wine)
    assert wine.registry(f"{UNINSTALL_KEY}\\{APP_ID}") == ""
    assert wine.registry(ACTIVATOR_KEY) == ""


# The updater's parameters (update/install/installer_command.cpp) and the arguments the program
# must get back: nothing, a path with a space, a value ending in a backslash, quotes, a slash.
# The passive mode (/P, the updater's default) restarted the program in some runs here and not in
# others, with or without arguments (not understood yet): its case is an expected failure, and the
# argument cases run silent (/S), where the restart is reliable under Wine.
NSIS_RELAUNCH_CASES = [
    pytest.param("/P /UPDATE /R /ARGS", [], marks=pytest.mark.xfail(
        reason="a passive update's restart of the program is not reliable under Wine here")),
    ("/S /UPDATE /R /ARGS", []),
    ('/S /UPDATE /R /ARGS "C:\\Program Files\\VELKA\\nota.txt" --verbose',
     ["C:\\Program Files\\VELKA\\nota.txt", "--verbose"]),
    ('/S /UPDATE /R /ARGS "--data=C:\\x y\\\\" "say \\"hola\\""', ["--data=C:\\x y\\", 'say "hola"']),
    ('/S /UPDATE /R /ARGS "/R" ""', ["/R", ""]),
]


@pytest.mark.parametrize("parameters, arguments", NSIS_RELAUNCH_CASES)
def test_nsis_update_relaunches_the_program_with_its_arguments(wine, parameters, arguments):
    wine.run(ENV["VELKA_SETUP"], "/S")
    wine.shell_execute(windows_path(ENV["VELKA_SETUP"]), parameters)
    wine.wait_for_program("nsis", arguments)
    assert_installed(wine)


def test_nsis_update_without_relaunch_starts_nothing(wine):
    wine.run(ENV["VELKA_SETUP"], "/S")
    wine.run(ENV["VELKA_SETUP"], "/S", "/UPDATE")
    assert_installed(wine)
    time.sleep(1)
    assert not wine.record.exists() and not wine.program_processes()


# ------------------------------------------------------------------------------------------------
# MSI

def msi_entries(wine):
    text = wine.registry(UNINSTALL_KEY) + wine.registry(UNINSTALL_KEY.replace("HKCU", "HKLM"))
    return [block for block in text.split("\r\n\r\n") if f"DisplayName    REG_SZ    {PRODUCT}" in block]


def test_msi_quiet_install_entry_shortcut_and_uninstall(wine):
    wine.run("msiexec", "/i", windows_path(ENV["VELKA_MSI"]), "/qn")
    assert_installed(wine)
    entries = msi_entries(wine)
    assert len(entries) == 1 and f"DisplayVersion    REG_SZ    {VERSION}" in entries[0], entries
    assert not wine.record.exists(), "started without AUTOLAUNCHAPP"

    wine.run("msiexec", "/x", windows_path(ENV["VELKA_MSI"]), "/qn")
    assert_removed(wine)
    assert msi_entries(wine) == []


MSI_RELAUNCH_CASES = [
    ('LAUNCHAPPARGS=""', []),
    ('LAUNCHAPPARGS="--verbose C:\\x"', ["--verbose", "C:\\x"]),
    pytest.param('LAUNCHAPPARGS="--data=""C:\\x y"" ""C:\\Program Files\\VELKA"""',
                 ["--data=C:\\x y", "C:\\Program Files\\VELKA"],
                 marks=pytest.mark.xfail(strict=True, reason="Wine's msiexec drops a doubled quote inside a "
                                         "property value, where Windows keeps one quote")),
]


@pytest.mark.parametrize("launch_arguments, arguments", MSI_RELAUNCH_CASES)
def test_msi_update_command_line_installs_and_starts_the_program(wine, launch_arguments, arguments):
    parameters = f'/i "{windows_path(ENV["VELKA_MSI"])}" /passive /promptrestart AUTOLAUNCHAPP=True {launch_arguments}'
    wine.shell_execute("C:\\windows\\System32\\msiexec.exe", parameters)
    wine.wait_for_program("msi", arguments)
    assert_installed(wine)


def test_msi_newer_version_replaces_the_installed_one(wine, tmp_path):
    """MajorUpgrade: the same package built at a higher version leaves one product, one entry."""
    wine.run("msiexec", "/i", windows_path(ENV["VELKA_MSI"]), "/qn")
    newer = tmp_path / "newer.msi"
    build_msi_with_version(newer, "99.0.0")
    wine.run("msiexec", "/i", windows_path(newer), "/qn")
    entries = msi_entries(wine)
    assert len(entries) == 1 and "DisplayVersion    REG_SZ    99.0.0" in entries[0], entries
    assert_installed(wine)
    wine.run("msiexec", "/x", windows_path(newer), "/qn")
    assert_removed(wine)


def test_msi_shortcut_carries_the_application_identifier_and_the_toast_activator():
    """Wine's shell link drops the property (see the NSIS test); the package's row is read instead."""
    table = subprocess.run(["msiinfo", "export", ENV["VELKA_MSI"], "MsiShortcutProperty"], check=True,
                           capture_output=True, text=True).stdout
    assert f"ProgramShortcut\t{{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}}, 5\t{APP_ID}" in table, table
    assert f"ProgramShortcut\t{{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}}, 26\t{TOAST_ACTIVATOR}" in table, table
    registry = subprocess.run(["msiinfo", "export", ENV["VELKA_MSI"], "Registry"], check=True,
                              capture_output=True, text=True).stdout
    assert f"Software\\Classes\\CLSID\\{TOAST_ACTIVATOR}\\LocalServer32\t\t\"[INSTALLDIR]velka.exe\"" in registry, registry


def msi_property(name):
    table = subprocess.run(["msiinfo", "export", ENV["VELKA_MSI"], "Property"], check=True,
                           capture_output=True, text=True).stdout
    return next(line.split("\t")[1] for line in table.splitlines() if line.startswith(name + "\t"))


def build_msi_with_version(output, version):
    """The package once more from its own files and source, at another version."""
    subprocess.run(["wixl", "-a", "x64", "-o", str(output), "-D", f"ProductName={PRODUCT}", "-D", f"Version={version}",
                    "-D", f"Maker={ENV['VELKA_MAKER']}", "-D", f"AppId={APP_ID}",
                    "-D", f"UpgradeCode={msi_property('UpgradeCode').strip('{}')}", "-D", f"ToastActivator={TOAST_ACTIVATOR}",
                    "-D", "ProgramDir=.", "-D", "LicensesDir=licenses", "-D", "IconName=icon.ico", "-D", "Win64=yes",
                    ENV["VELKA_WXS"], "licenses.wxs"], cwd=ENV["VELKA_MSI_FILES"], check=True, capture_output=True)
