"""One instance per session, and the main window's place and size across runs, seen from outside:
launches, X windows, the focus and the state file."""

import ctypes
import glob
import json
import os
import shutil
import signal
import time

import pytest

import harness

STATE_FILE_NAME = ".window-state.json"
MAXIMIZED_ATOMS = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")


def state_files(home):
    return glob.glob(os.path.join(home, ".local", "state", "*", STATE_FILE_NAME))


def read_state(home):
    files = state_files(home)
    assert len(files) == 1, files
    with open(files[0], encoding="utf-8") as file:
        return json.load(file)


def focused_window(display):
    output = harness.x_run(display, ["xdotool", "getwindowfocus"]).stdout.strip()
    return int(output) if output else None


def root_window(display):
    output = harness.x_run(display, ["xwininfo", "-root"]).stdout
    return int(output.split("Window id: ", 1)[1].split()[0], 16)


def set_maximized(display, window, maximized):
    """Asks the window manager to maximize or restore the window, as its title bar button does."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(harness._XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    assert connection, "cannot open " + display
    try:
        event = harness._XEvent()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.format = 32
        event.client.message_type = xlib.XInternAtom(connection, b"_NET_WM_STATE", 0)
        event.client.data[0] = 1 if maximized else 0
        event.client.data[1] = xlib.XInternAtom(connection, MAXIMIZED_ATOMS[0].encode(), 0)
        event.client.data[2] = xlib.XInternAtom(connection, MAXIMIZED_ATOMS[1].encode(), 0)
        event.client.data[3] = 1  # from an application
        substructure = (1 << 19) | (1 << 20)
        xlib.XSendEvent(connection, xlib.XDefaultRootWindow(connection), 0, substructure, ctypes.byref(event))
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


def is_maximized(display, window):
    state = harness.x_run(display, ["xprop", "-id", str(window), "_NET_WM_STATE"]).stdout
    return all(atom in state for atom in MAXIMIZED_ATOMS)


def close_and_wait(run, display, window):
    harness.close_window(display, window)
    assert run.wait() == 0


def test_second_launch_hands_over_and_the_first_window_comes_forward(launch_velka, display, tmp_path):
    first = launch_velka()
    window = harness.find_window(display)
    root = root_window(display)
    # The second time, the launcher alone, without the program library beside it: it hands over
    # before it would load the program.
    lone_launcher = tmp_path / "lone" / "velka"
    lone_launcher.parent.mkdir()
    shutil.copy(os.environ["VELKA_BIN"], lone_launcher)
    for binary in (None, str(lone_launcher)):
        harness.x_run(display, ["xdotool", "windowfocus", str(root)])
        harness.wait_until(lambda: focused_window(display) == root, 5, "the focus to leave the window")
        later = launch_velka("A", "B with blank", binary=binary)
        assert later.wait(timeout=15) == 0, later.stderr()
        harness.wait_until(lambda: focused_window(display) == window, 5, "the first window to take the focus")
        assert first.running()
        assert harness.find_windows(display) == [window]


def test_a_launch_while_the_first_instance_is_stopped_ends_within_the_hand_off_limit(launch_velka, display):
    first = launch_velka()
    window = harness.find_window(display)
    os.kill(first.pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        later = launch_velka()
        # The hand-off waits 10 s for an answer that never comes; then the launch ends with 0.
        assert later.wait(timeout=40) == 0
        assert time.monotonic() - started < 15
    finally:
        os.kill(first.pid, signal.SIGCONT)
    assert harness.find_windows(display) == [window]

    # Running again, the first instance takes hand-offs as before.
    again = launch_velka()
    assert again.wait(timeout=15) == 0
    assert first.running()
    assert harness.find_windows(display) == [window]


def test_twenty_launches_at_once_leave_one_program(launch_velka, display):
    for round_number in range(3):
        runs = [launch_velka() for _ in range(20)]
        harness.wait_until(lambda: sum(run.running() for run in runs) <= 1, 60,
                           "all but one launch to end (round %d)" % round_number)
        survivors = [run for run in runs if run.running()]
        assert len(survivors) == 1
        assert all(run.process.returncode == 0 for run in runs if run is not survivors[0])
        window = harness.find_window(display)
        close_and_wait(survivors[0], display, window)


def test_launch_without_session_bus_runs_unguarded(launch_velka, display):
    no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}
    first = launch_velka(env=no_bus)
    harness.find_window(display)
    second = launch_velka(env=no_bus)
    harness.wait_until(lambda: len(harness.find_windows(display)) == 2, 20, "a second window")
    assert first.running() and second.running()


def test_place_and_size_are_saved_at_the_end_and_restored_at_the_next_start(launch_velka, display, home):
    run = launch_velka()
    window = harness.find_window(display)
    assert state_files(home) == []
    harness.x_run(display, ["xdotool", "windowmove", str(window), "200", "150"])
    harness.x_run(display, ["xdotool", "windowsize", str(window), "1000", "700"])
    harness.wait_until(lambda: harness.window_geometry(display, window) == (200, 150, 1000, 700), 5, "the move")
    close_and_wait(run, display, window)

    state = read_state(home)
    assert list(state) == ["principal"]
    record = state["principal"]
    assert list(record) == ["width", "height", "x", "y", "prev_x", "prev_y",
                            "maximized", "visible", "decorated", "fullscreen"]
    assert (record["width"], record["height"], record["x"], record["y"]) == (1000, 700, 200, 150)
    assert (record["maximized"], record["visible"], record["decorated"], record["fullscreen"]) == (False, True, True, False)

    run = launch_velka()
    window = harness.find_window(display)
    harness.wait_until(lambda: harness.window_geometry(display, window) == (200, 150, 1000, 700), 5,
                       "the restored place and size")
    close_and_wait(run, display, window)


def test_malformed_state_file_is_ignored_and_replaced(launch_velka, display, home):
    run = launch_velka()
    close_and_wait(run, display, harness.find_window(display))
    [path] = state_files(home)
    with open(path, "w", encoding="utf-8") as file:
        file.write('{"principal": {"width": 1.5}} trailing')

    run = launch_velka()
    window = harness.find_window(display)
    assert harness.window_geometry(display, window)[2:] == (1180, 820)
    close_and_wait(run, display, window)
    assert read_state(home)["principal"]["width"] == 1180


@pytest.mark.usefixtures("window_manager")
def test_maximized_window_is_saved_with_its_normal_place_and_restored_maximized(launch_velka, display, home):
    run = launch_velka()
    window = harness.find_window(display)
    harness.x_run(display, ["xdotool", "windowmove", str(window), "300", "200"])
    harness.wait_until(lambda: harness.window_geometry(display, window)[:2] != (0, 0), 5, "the move")
    time.sleep(0.3)
    normal = harness.window_geometry(display, window)
    set_maximized(display, window, True)
    harness.wait_until(lambda: is_maximized(display, window), 5, "the window to be maximized")
    harness.wait_until(lambda: harness.window_geometry(display, window)[2] == 1920, 5, "the maximized size")
    close_and_wait(run, display, window)

    record = read_state(home)["principal"]
    assert record["maximized"] is True
    assert (record["width"], record["height"]) == (1180, 820)
    # The frame's offset separates the client's place from the outer one: allow for it.
    assert abs(record["prev_x"] - normal[0]) <= 40 and abs(record["prev_y"] - normal[1]) <= 40
    assert (record["x"], record["y"]) != (record["prev_x"], record["prev_y"])

    run = launch_velka()
    window = harness.find_window(display)
    harness.wait_until(lambda: is_maximized(display, window), 5, "the restored window to be maximized")
    set_maximized(display, window, False)
    harness.wait_until(lambda: harness.window_geometry(display, window)[2:] == (1180, 820), 5,
                       "the normal size after unmaximizing")
    x, y = harness.window_geometry(display, window)[:2]
    assert abs(x - normal[0]) <= 40 and abs(y - normal[1]) <= 40
    close_and_wait(run, display, window)


@pytest.mark.usefixtures("window_manager")
def test_a_restored_maximized_window_keeps_its_record_when_the_window_manager_confirms_it_late(launch_velka, display, home):
    run = launch_velka()
    window = harness.find_window(display)
    harness.x_run(display, ["xdotool", "windowmove", str(window), "300", "200"])
    harness.wait_until(lambda: harness.window_geometry(display, window)[:2] != (0, 0), 5, "the move")
    time.sleep(0.3)
    set_maximized(display, window, True)
    harness.wait_until(lambda: harness.window_geometry(display, window)[2] == 1920, 5, "the maximized size")
    close_and_wait(run, display, window)
    saved = read_state(home)["principal"]

    # Restored maximized, the window is placed, then maximized; the window manager reports the
    # places after the restore has returned. Neither is a move of the user's.
    run = launch_velka()
    window = harness.find_window(display)
    harness.wait_until(lambda: is_maximized(display, window), 5, "the restored window to be maximized")
    time.sleep(1)
    close_and_wait(run, display, window)
    assert read_state(home)["principal"] == saved
