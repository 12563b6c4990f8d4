"""The session ending: a session manager's SIGTERM (and SIGINT, SIGHUP), or the display going
away, ends the program the way its quit does, with the window state saved, but with no installer
started for a pending update."""

import os
import signal
import time

import pytest

import harness
from test_update import install_recording_handler, publish, update_key, wait_for_download  # noqa: F401
from test_window_lifecycle import read_state

MOVED = (200, 150, 1000, 700)


def move(display, window):
    harness.x_run(display, ["xdotool", "windowmove", str(window), str(MOVED[0]), str(MOVED[1])])
    harness.x_run(display, ["xdotool", "windowsize", str(window), str(MOVED[2]), str(MOVED[3])])
    harness.wait_until(lambda: harness.window_geometry(display, window) == MOVED, 5, "the move")
    # The place is reported once it has settled.
    time.sleep(0.3)


def saved_place(home):
    record = read_state(home)["principal"]
    return record["x"], record["y"], record["width"], record["height"]


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP], ids=["TERM", "INT", "HUP"])
def test_a_signal_ends_the_run_with_the_window_state_saved(launch_velka, display, home, signal_number):
    run = launch_velka()
    move(display, harness.find_window(display))
    sent = time.monotonic()
    os.kill(run.pid, signal_number)
    assert run.wait(5) == 0
    print("signal %d to exit: %.0f ms" % (signal_number, (time.monotonic() - sent) * 1000))
    assert saved_place(home) == MOVED

    run = launch_velka()
    window = harness.find_window(display)
    harness.wait_until(lambda: harness.window_geometry(display, window) == MOVED, 5, "the restored place and size")


def test_the_display_going_away_ends_the_run_with_the_window_state_saved(launch_velka, home):
    own_display = harness.Display()
    try:
        run = launch_velka(env={"DISPLAY": own_display.name})
        move(own_display.name, harness.find_window(own_display.name))
    finally:
        own_display.stop()
    assert run.wait(5) == 0, run.stderr()
    assert saved_place(home) == MOVED


def test_a_pending_update_waits_for_the_next_start_when_the_session_ends(launch_velka, display, demo, home, tmp_path, update_key):  # noqa: F811
    package_path = publish(demo, "0.3.0", secret_key=update_key)
    record = install_recording_handler(home, tmp_path)
    run = launch_velka()
    harness.find_window(display)
    wait_for_download(demo, package_path)
    os.kill(run.pid, signal.SIGTERM)
    assert run.wait(5) == 0
    time.sleep(1)
    assert not os.path.exists(record)
    assert read_state(home)["principal"]

    # The next start checks and downloads again.
    downloads = sum(entry["path"] == package_path for entry in demo.requests())
    launch_velka()
    demo.wait_for_request(lambda entry: entry["path"] == package_path and
                          sum(e["path"] == package_path for e in demo.requests()) > downloads, 30, "the download again")
