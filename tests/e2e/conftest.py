"""Fixtures of the end-to-end tests. Each test gets its own X display, session bus, HOME and demo
service; whatever a fixture starts, it stops when the test ends, with all the processes that it
spawned.

Environment:
  VELKA_BIN            the program under test (built with the settings below)
  VELKA_E2E_CERT_DIR   folder with cert.pem and key.pem, the certificate the program trusts
                       (VELKA_TRUST_CERT) for the demo service; made afresh when unset
  VELKA_E2E_PORT       port of the demo service (the program's service origin is
                       https://localhost:<port>); a free port when unset
"""

import os
import shutil
import subprocess

import pytest

import harness


@pytest.fixture
def display():
    server = harness.Display()
    yield server.name
    server.stop()


@pytest.fixture
def session_bus():
    bus = harness.SessionBus()
    yield bus.address
    bus.stop()


@pytest.fixture
def home(tmp_path):
    folder = tmp_path / "home"
    for part in (".local/share", ".local/state", ".config", ".cache", "tmp"):
        (folder / part).mkdir(parents=True)
    (folder / ".runtime").mkdir(mode=0o700)
    return str(folder)


@pytest.fixture(scope="session")
def demo_cert_dir(tmp_path_factory):
    configured = os.environ.get("VELKA_E2E_CERT_DIR")
    if configured:
        for name in ("cert.pem", "key.pem"):
            if not os.path.isfile(os.path.join(configured, name)):
                pytest.fail("VELKA_E2E_CERT_DIR has no %s: %s" % (name, configured))
        return configured
    return harness.make_certificate(str(tmp_path_factory.mktemp("cert")))


@pytest.fixture
def demo(demo_cert_dir, tmp_path):
    """The demo service, running. demo.stop() and demo.start() take it away and bring it back."""
    port = int(os.environ.get("VELKA_E2E_PORT") or harness.free_port())
    service = harness.DemoService(demo_cert_dir, port, str(tmp_path))
    service.start()
    yield service
    service.stop()


@pytest.fixture(scope="session")
def locales(tmp_path_factory):
    return harness.LocaleStore(str(tmp_path_factory.mktemp("locales")))


@pytest.fixture
def launch_velka(display, session_bus, home, tmp_path, locales):
    """launch_velka(*arguments, binary=None, lang="es_ES.UTF-8", env=None) starts the program
    (VELKA_BIN unless binary is given) in a clean environment and returns a harness.ProgramRun;
    a variable of env set to None is left out.
    The language is a real one even where the system has not generated it (LOCPATH is then
    added). Every run still alive at the end of the test is stopped with its process tree."""
    runs = []

    def launch(*arguments, binary=None, lang="es_ES.UTF-8", env=None):
        program = binary or os.environ.get("VELKA_BIN")
        if not program:
            pytest.skip("VELKA_BIN names no program to test")
        command = list(program) if isinstance(program, (list, tuple)) else [program]
        extra = dict(env or {})
        locpath = locales.locpath_for(lang)
        if locpath:
            extra.setdefault("LOCPATH", locpath)
        environment = harness.clean_environment(home, display, session_bus, lang, extra)
        run = harness.ProgramRun(command + list(arguments), environment, str(tmp_path), len(runs) + 1)
        runs.append(run)
        return run

    yield launch
    for run in reversed(runs):
        run.stop()


@pytest.fixture
def wayland_display(home):
    """A headless Wayland compositor (weston) for the test; its socket name, for WAYLAND_DISPLAY
    with the test's runtime folder."""
    if not shutil.which("weston", path="/usr/bin:/bin"):
        pytest.skip("weston is not installed")
    compositor = harness.WaylandCompositor(os.path.join(home, ".runtime"))
    yield compositor.name
    compositor.stop()


@pytest.fixture
def accessibility_bus(session_bus, home):
    """The accessibility bus on the test's session bus, as a desktop session starts it; a run
    launched with env={"NO_AT_BRIDGE": None} then shows its tree there (harness.accessible_apps)."""
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.path.exists(launcher):
        pytest.skip("the accessibility bus launcher is not installed")
    process = subprocess.Popen([launcher, "--launch-immediately"],
                               env={"PATH": "/usr/bin:/bin", "HOME": home, "DBUS_SESSION_BUS_ADDRESS": session_bus,
                                    "XDG_RUNTIME_DIR": os.path.join(home, ".runtime")},
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    harness.wait_until(lambda: harness.bus_name_has_owner(session_bus, "org.a11y.Bus"), 10, "the accessibility bus")
    yield session_bus
    harness.stop_process_tree(process)


@pytest.fixture
def window_manager(display, home):
    """openbox on the test's display: minimizing, maximizing, focus and dialogs need a window
    manager."""
    program = shutil.which("openbox", path="/usr/bin:/bin")
    if not program:
        pytest.skip("openbox is not installed")
    process = subprocess.Popen([program, "--sm-disable"], env={"PATH": "/usr/bin:/bin", "DISPLAY": display, "HOME": home},
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    harness.wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                       harness.x_run(display, ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout,
                       10, "openbox to manage the display")
    yield process
    harness.stop_process_tree(process)
