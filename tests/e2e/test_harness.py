"""The harness's own tests, run against a GTK stand-in while there is no program to test
(VELKA_BIN unset)."""

import ctypes
import json
import os
import struct
import urllib.error

import pytest

import harness

pytestmark = pytest.mark.skipif(bool(os.environ.get("VELKA_BIN")), reason="the harness is tested without VELKA_BIN")

STANDIN = [harness.SYSTEM_PYTHON, os.path.join(os.path.dirname(__file__), "standin.py")]


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", header[16:24])


def test_window_demo_and_screenshot(launch_velka, display, demo, tmp_path):
    run = launch_velka(binary=STANDIN, env={
        "STANDIN_PROBE": demo.origin + "/app/manifest.webmanifest",
        "STANDIN_CERT": demo.cert,
    })
    window = harness.find_window(display)
    assert harness.window_geometry(display, window)[2:] == (1180, 820)
    assert harness.size_hints(display, window)["minimum"] == (420, 560)

    probe = demo.wait_for_path("/app/manifest.webmanifest")
    assert probe["method"] == "GET" and probe["status"] == 200

    shot = harness.screenshot(display, str(tmp_path / "screen.png"))
    assert png_size(shot) == (1920, 1080)

    harness.close_window(display, window)
    assert run.wait() == 0
    environment = json.loads(run.stdout().split("environment ", 1)[1].splitlines()[0])
    assert set(environment) - {"LOCPATH"} == {
        "PATH", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
        "XDG_RUNTIME_DIR", "TMPDIR", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE", "LANG",
        "STANDIN_PROBE", "STANDIN_CERT",
    }
    assert "probe 200" in run.stdout()
    assert "locale es_ES.UTF-8" in run.stdout()


def test_stop_ends_processes_that_left_the_group(launch_velka, display):
    run = launch_velka(binary=STANDIN, env={"STANDIN_STRAY": "1"})
    harness.find_window(display)
    stray = int(harness.wait_until(lambda: "stray " in run.stdout() and run.stdout(), 10, "the stray process")
                .split("stray ", 1)[1].split()[0])
    assert harness.alive(stray)
    run.stop()
    assert not run.running()
    assert not harness.alive(stray)


def test_demo_goes_away_and_comes_back_with_its_log(demo):
    demo.get("/app/")
    demo.stop()
    with pytest.raises(OSError):
        demo.get("/app/")
    demo.start()
    demo.get("/ayuda/")
    assert [entry["path"] for entry in demo.requests()] == ["/app/", "/ayuda/"]
    assert b"<title>VELKA</title>" in demo.get("/app/")


def test_display_and_bus_leave_nothing_behind():
    display = harness.Display()
    bus = harness.SessionBus()
    assert display.name.startswith(":")
    assert bus.address.startswith("unix:")
    display.stop()
    bus.stop()
    assert not harness.alive(display.process.pid)
    assert not harness.alive(bus.pid)


def test_demo_serves_nothing_outside_its_folders(demo):
    for path in ("/app/../server.py", "/app/%2e%2e/server.py", "/app/..%2fserver.py", "/descargas/../../server.py"):
        with pytest.raises(urllib.error.HTTPError) as refused:
            demo.get(path)
        assert refused.value.code == 404, path
    assert json.loads(demo.get("/app/manifest.webmanifest"))["start_url"] == "/app/"


def test_a_display_takes_a_new_client_as_soon_as_its_last_one_left():
    # A program started again right after its previous run ended is such a client.
    display = harness.Display()
    try:
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        refused = 0
        for _ in range(500):
            connection = xlib.XOpenDisplay(display.name.encode())
            if not connection:
                refused += 1
                continue
            xlib.XSync(connection, 0)
            xlib.XCloseDisplay(connection)
        assert refused == 0
    finally:
        display.stop()
