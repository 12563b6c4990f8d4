"""Start-up: the window, the boot page served from the app scheme, the hand-over to the service,
the offline state, the boot page's policy, the end of the run and the persistent profile."""

import json
import socket

import harness

def pixel_rows(path):
    """The RGB rows of a binary PPM file, as ImageMagick's import writes it for a .ppm name."""
    with open(path, "rb") as file:
        data = file.read()
    fields, offset = [], 0
    while len(fields) < 4:
        while data[offset:offset + 1].isspace():
            offset += 1
        end = offset
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[offset:end])
        offset = end
    assert fields[0] == b"P6" and fields[3] == b"255"
    width, height = int(fields[1]), int(fields[2])
    pixels = data[offset + 1:]
    return [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def test_window_boot_page_and_hand_over_to_the_service(launch_velka, display, demo):
    run = launch_velka()
    window = harness.find_window(display)
    x, y, width, height = harness.window_geometry(display, window)
    assert (width, height) == (1180, 820)
    # No window manager and no panel: the work area is the whole 1920 x 1080 screen.
    assert (x, y) == ((1920 - 1180) // 2, (1080 - 820) // 2)
    assert harness.size_hints(display, window)["minimum"] == (420, 560)

    probe = demo.wait_for_path("/app/manifest.webmanifest")
    assert probe["method"] == "GET"
    load = demo.wait_for_event("load")
    assert load["href"] == demo.origin + "/app/"
    # The boot page replaced itself: the service's page is the only entry of the history.
    assert load["historyLength"] == 1

    harness.close_window(display, window)
    assert run.wait() == 0


def test_offline_boot_page(launch_velka, display, demo, tmp_path):
    demo.stop()
    launch_velka()
    window = harness.find_window(display)
    x, y, width, height = harness.window_geometry(display, window)
    shot = str(tmp_path / "offline.ppm")

    def offline_button_drawn():
        harness.x_run(display, ["import", "-window", "root", "-depth", "8", shot], timeout=30)
        rows = pixel_rows(shot)
        # The retry button's gold border (#A8843E) shows only in the offline state.
        return any(abs(r - 0xA8) < 24 and abs(g - 0x84) < 24 and abs(b - 0x3E) < 24
                   for row in rows[y:y + height] for (r, g, b) in row[x:x + width])

    harness.wait_until(offline_button_drawn, 20, "the offline text and the retry button")
    assert not any(entry["path"].startswith("/app/") for entry in demo.requests())


# Runs in every page; on the boot page it tries an inline script and a connection to another
# origin, both of which the boot page's policy forbids, and reports what happened to the demo.
POLICY_PROBE = """
if (location.protocol === 'velka:') {
  var origin = %s;
  var report = function (what) {
    navigator.sendBeacon(origin + '/__demo/event', JSON.stringify({ kind: 'policy', what: what }));
  };
  document.addEventListener('securitypolicyviolation', function (event) {
    report('violation ' + event.effectiveDirective);
  });
  var inline = document.createElement('script');
  inline.textContent = 'window.inlineRan = true;';
  document.documentElement.appendChild(inline);
  report('inline ran: ' + (window.inlineRan === true));
  fetch('https://127.0.0.1:9/').catch(function () { });
}
"""


def test_boot_page_policy_is_enforced(launch_velka, display, demo):
    launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": POLICY_PROBE % json.dumps(demo.origin)})
    harness.find_window(display)
    demo.wait_for_event("policy", lambda event: event["what"] == "inline ran: false")
    demo.wait_for_event("policy", lambda event: event["what"] == "violation script-src-elem")
    demo.wait_for_event("policy", lambda event: event["what"] == "violation connect-src")


def test_profile_survives_a_restart(launch_velka, display, demo):
    first = launch_velka()
    window = harness.find_window(display)
    demo.wait_for_event("load", lambda event: event["visits"] == 1)
    harness.close_window(display, window)
    assert first.wait() == 0

    launch_velka()
    harness.find_window(display)
    demo.wait_for_event("load", lambda event: event["visits"] == 2)


def test_failed_setup_ends_the_start(launch_velka, display):
    run = launch_velka(env={"VELKA_TEST_FAIL_SETUP": "the main window could not be created"})
    assert run.wait() == 101
    assert run.stderr().endswith("Failed to setup app: error encountered during setup hook: the main window could not be created\n")


def test_a_session_bus_that_never_answers_delays_the_start_by_its_time_out_alone(launch_velka, display, demo, tmp_path):
    """A bus socket that takes the connection and never speaks: the program starts without the
    single-instance guard and without notifications, and nothing of it (the toolkit, the web
    engine, the tray's menu) waits on that bus again."""
    path = tmp_path / "silent-bus"
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(str(path))
    listener.listen(64)
    try:
        run = launch_velka(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=%s" % path})
        harness.find_window(display, timeout=30)
        demo.wait_for_event("load", timeout=30)
        assert run.running()
    finally:
        listener.close()
