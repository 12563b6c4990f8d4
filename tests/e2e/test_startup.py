"""Start-up: the window, the boot page served from the app scheme, the hand-over to the service,
the offline state, the boot page's policy, the end of the run and the persistent profile."""

import json
import os
import struct
import zlib

import harness

# Spanish texts need a language the web view can see without generated system locales.
SPANISH = {"LANGUAGE": "es"}


def pixel_rows(path):
    """The RGB rows of an 8-bit RGB or RGBA PNG, as ImageMagick's import writes them."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    offset, chunks = 8, {}
    idat = b""
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        offset += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert depth == 8 and colour in (2, 6)
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def test_window_boot_page_and_hand_over_to_the_service(launch_velka, display, demo):
    run = launch_velka(env=SPANISH)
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
    launch_velka(env=SPANISH)
    window = harness.find_window(display)
    x, y, width, height = harness.window_geometry(display, window)
    shot = str(tmp_path / "offline.png")

    def offline_button_drawn():
        rows = pixel_rows(harness.screenshot(display, shot))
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
    launch_velka(env=dict(SPANISH, VELKA_TEST_PAGE_SCRIPT=POLICY_PROBE % json.dumps(demo.origin)))
    harness.find_window(display)
    demo.wait_for_event("policy", lambda event: event["what"] == "inline ran: false")
    demo.wait_for_event("policy", lambda event: event["what"] == "violation script-src-elem")
    demo.wait_for_event("policy", lambda event: event["what"] == "violation connect-src")


def test_profile_survives_a_restart(launch_velka, display, demo):
    first = launch_velka(env=SPANISH)
    window = harness.find_window(display)
    demo.wait_for_event("load", lambda event: event["visits"] == 1)
    harness.close_window(display, window)
    assert first.wait() == 0

    launch_velka(env=SPANISH)
    harness.find_window(display)
    demo.wait_for_event("load", lambda event: event["visits"] == 2)


def test_failed_setup_ends_the_start(launch_velka, display):
    run = launch_velka(env={"VELKA_TEST_FAIL_SETUP": "the main window could not be created"})
    assert run.wait() == 101
    assert run.stderr().endswith("Failed to setup app: error encountered during setup hook: the main window could not be created\n")
