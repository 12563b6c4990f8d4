"""The saved window state on the desktops users run: a Wayland session (a headless weston, no X
display at all) and an X11 session with a window manager. A window saved maximized comes back
maximized over its saved normal size, and what the program cannot know there (the place, under
Wayland) is not written back as if the user had moved the window."""

import json
import os
import signal
import time

import pytest

import harness
from test_bridge import APP_ID
from test_window_lifecycle import is_maximized, read_state, set_maximized

STATE_FILE_NAME = ".window-state.json"
NORMAL_SIZE = (900, 650)


def write_state(home, **record):
    """Writes a state file with one record for the main window, before the program's first run."""
    values = {"width": NORMAL_SIZE[0], "height": NORMAL_SIZE[1], "x": 300, "y": 200, "prev_x": 200, "prev_y": 150,
              "maximized": False, "visible": True, "decorated": True, "fullscreen": False}
    values.update(record)
    folder = os.path.join(home, ".local", "state", APP_ID)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, STATE_FILE_NAME), "w", encoding="utf-8") as file:
        json.dump({"principal": values}, file, indent=2)


def launch_on_wayland(launch_velka, wayland_display):
    return launch_velka(env={"DISPLAY": None, "WAYLAND_DISPLAY": wayland_display})


def service_page_loads(demo):
    return sum(1 for entry in demo.requests() if entry["path"] == "/app/")


def wait_for_the_service_page(run, demo, loads_before):
    harness.wait_until(lambda: service_page_loads(demo) > loads_before or not run.running(), 30, "the service's page")
    assert run.running(), run.stderr()
    # The window's geometry is reported once it has settled.
    time.sleep(0.5)


def end_with_sigterm(run):
    os.kill(run.pid, signal.SIGTERM)
    assert run.wait(10) == 0, run.stderr()


def test_wayland_a_window_saved_maximized_starts_serves_the_service_and_stays_maximized(
        launch_velka, wayland_display, demo, home):
    write_state(home, maximized=True)
    # The run after one that ended maximized starts as well.
    for _ in range(2):
        run = launch_on_wayland(launch_velka, wayland_display)
        wait_for_the_service_page(run, demo, service_page_loads(demo))
        end_with_sigterm(run)
        record = read_state(home)["principal"]
        assert record["maximized"] is True
        assert (record["width"], record["height"]) == NORMAL_SIZE
        assert "dispatching to Wayland display" not in run.stderr()


def test_wayland_the_size_is_restored_and_the_place_is_left_as_saved(launch_velka, wayland_display, demo, home):
    write_state(home, x=300, y=200, prev_x=40, prev_y=30)
    run = launch_on_wayland(launch_velka, wayland_display)
    wait_for_the_service_page(run, demo, 0)
    end_with_sigterm(run)
    record = read_state(home)["principal"]
    assert (record["width"], record["height"], record["maximized"]) == NORMAL_SIZE + (False,)
    # The compositor places the window; the program never learns where.
    assert (record["x"], record["y"], record["prev_x"], record["prev_y"]) == (300, 200, 40, 30)


@pytest.mark.usefixtures("window_manager")
def test_x11_a_window_saved_maximized_unmaximizes_to_its_saved_normal_size_and_saves_it(launch_velka, display, home):
    write_state(home, maximized=True)
    run = launch_velka()
    window = harness.find_window(display)
    harness.wait_until(lambda: is_maximized(display, window), 5, "the restored window to be maximized")
    harness.wait_until(lambda: harness.window_geometry(display, window)[2] == 1920, 5, "the maximized size")

    set_maximized(display, window, False)
    harness.wait_until(lambda: harness.window_geometry(display, window)[2:] == NORMAL_SIZE, 5,
                       "the saved normal size after unmaximizing")
    x, y = harness.window_geometry(display, window)[:2]
    # Placed where it was before it was maximized; the frame's offset is allowed for.
    assert abs(x - 200) <= 40 and abs(y - 150) <= 40, (x, y)
    harness.close_window(display, window)
    assert run.wait() == 0

    record = read_state(home)["principal"]
    assert record["maximized"] is False
    assert (record["width"], record["height"]) == NORMAL_SIZE


def test_x11_a_saved_size_beyond_the_screen_is_cut_to_it_and_kept_in_the_file(launch_velka, display, home):
    write_state(home, width=100000, height=100000, x=0, y=0)
    run = launch_velka()
    window = harness.find_window(display)
    harness.wait_until(lambda: harness.window_geometry(display, window)[2:] == (1920, 1080), 5,
                       "the size of the screen's work area")
    harness.close_window(display, window)
    assert run.wait() == 0
    # The user did not resize the window: the record keeps the size as saved.
    assert (read_state(home)["principal"]["width"], read_state(home)["principal"]["height"]) == (100000, 100000)


def test_x11_a_saved_side_of_4294967295_makes_the_file_malformed(launch_velka, display, home):
    write_state(home, width=4294967295, x=10, y=10)
    run = launch_velka()
    window = harness.find_window(display)
    harness.wait_until(lambda: harness.window_geometry(display, window)[2:] == (1180, 820), 5, "the configured size")
    harness.close_window(display, window)
    assert run.wait() == 0
    assert "CRITICAL" not in run.stderr()
    assert read_state(home)["principal"]["width"] == 1180
