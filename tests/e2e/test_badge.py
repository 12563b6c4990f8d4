"""The Badging API in the real program: the service's page sets and clears the badge, which reaches
the session bus as the com.canonical.Unity.LauncherEntry signal that docks read; the boot page and
a frame are refused and nothing is sent for them; a rising count while the window is in the
background sets its urgency hint, and a click on a notification brings the minimized window back
with the server's activation token, before the page hears of the click."""

import pytest

import harness
from test_bridge import APP_ID, hook, notification_daemon  # noqa: F401

gi = pytest.importorskip("gi")
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

LAUNCHER_ENTRY = "com.canonical.Unity.LauncherEntry"
APPLICATION = "application://%s.desktop" % APP_ID

BADGE_HOOK = r"""
function attempt(call) {
  try {
    return settle(call()).then((outcome) => outcome.error ? { error: outcome.error.name } : { value: outcome.value === undefined ? "undefined" : outcome.value });
  } catch (error) {
    return Promise.resolve({ thrown: error.name });
  }
}
if (location.protocol !== "https:") {
  attempt(() => navigator.setAppBadge(2)).then((outcome) => report({ kind: "boot-badge", outcome }));
} else if (location.pathname === "/app/") onLoad(async () => {
  const frame = document.getElementById("marco");
  const inFrame = typeof frame.contentWindow.navigator.setAppBadge === "function"
    ? await attempt(() => frame.contentWindow.navigator.setAppBadge(9)) : { absent: true };
  const outcomes = {
    frame: inFrame,
    three: await attempt(() => navigator.setAppBadge(3)),
    negative: await attempt(() => navigator.setAppBadge(-1)),
    text: await attempt(() => navigator.setAppBadge("mucho")),
    infinite: await attempt(() => navigator.setAppBadge(Infinity)),
    flag: await attempt(() => navigator.setAppBadge()),
    clear: await attempt(() => navigator.clearAppBadge()),
    five: await attempt(() => navigator.setAppBadge(5.7)),
  };
  report({ kind: "badge", outcomes, length: navigator.setAppBadge.length });
});
"""


class LauncherEntries:
    """The Update signals of com.canonical.Unity.LauncherEntry on the run's bus, as docks hear them."""

    def __init__(self, bus_address):
        self.context = GLib.MainContext.new()
        self.context.push_thread_default()
        self.connection = Gio.DBusConnection.new_for_address_sync(
            bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.updates = []
        self.connection.signal_subscribe(None, LAUNCHER_ENTRY, "Update", None, None, Gio.DBusSignalFlags.NONE,
                                         lambda *signal: self.updates.append(signal[5].unpack()))
        self.context.pop_thread_default()

    def received(self):
        while self.context.iteration(False):
            pass
        return list(self.updates)

    def wait_for(self, count, timeout=20):
        return harness.wait_until(lambda: self.received() if len(self.received()) >= count else None, timeout,
                                  "%d LauncherEntry updates" % count)


@pytest.fixture
def launcher_entries(session_bus):
    return LauncherEntries(session_bus)


def test_the_service_page_sets_and_clears_the_badge_and_the_end_of_the_run_clears_it(
        launch_velka, demo, display, launcher_entries):
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(BADGE_HOOK, demo.origin)})

    # The boot page is refused, with the standard's error and nothing on the bus.
    assert demo.wait_for_event("boot-badge", timeout=30)["outcome"] == {"error": "NotAllowedError"}
    event = demo.wait_for_event("badge", timeout=30)
    assert event["length"] == 0
    outcomes = event["outcomes"]
    # The frame has no badge: the page scripts are the top document's alone, and the engine has
    # none of its own.
    assert outcomes.pop("frame") == {"absent": True}
    assert outcomes == {
        "three": {"value": "undefined"},
        "negative": {"error": "TypeError"},
        "text": {"error": "TypeError"},
        "infinite": {"error": "TypeError"},
        "flag": {"value": "undefined"},
        "clear": {"value": "undefined"},
        "five": {"value": "undefined"},
    }
    updates = launcher_entries.wait_for(4)
    assert updates == [
        (APPLICATION, {"count": 3, "count-visible": True}),
        (APPLICATION, {"count": 1, "count-visible": True}),
        (APPLICATION, {"count": 0, "count-visible": False}),
        (APPLICATION, {"count": 5, "count-visible": True}),
    ]

    harness.close_window(display, harness.find_window(display))
    assert run.wait() == 0
    assert launcher_entries.wait_for(5)[4] == (APPLICATION, {"count": 0, "count-visible": False})


BACKGROUND_HOOK = r"""
if (location.pathname === "/app/") onLoad(async () => {
  const events = new bridge.Channel((message) => report({ kind: "bridge-action", message }));
  await bridge.invoke("plugin:notification|register_listener", { event: "actionPerformed", handler: events });
  await navigator.setAppBadge(1);
  report({ kind: "badge-ready" });
  // Once the window has gone to the background: more to read, and a notification of it.
  while (document.hasFocus())
    await new Promise((resolve) => setTimeout(resolve, 50));
  await navigator.setAppBadge(2);
  new Notification("Ana", { body: "¿Vienes?" });
  report({ kind: "badge-background" });
});
"""


def wm_state(display, window):
    return harness.x_run(display, ["xprop", "-id", str(window), "_NET_WM_STATE", "WM_HINTS", "_NET_STARTUP_ID"]).stdout


def test_a_count_rising_in_the_background_asks_for_attention_and_a_notification_click_brings_the_window_back(
        launch_velka, demo, display, window_manager, notification_daemon, launcher_entries):  # noqa: F811
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(BACKGROUND_HOOK, demo.origin)})
    demo.wait_for_event("badge-ready", timeout=30)
    window = harness.find_window(display)
    harness.focus(display, window)
    # A count that rises while the window is active asks for nothing.
    assert "urgency" not in wm_state(display, window).lower()

    harness.x_run(display, ["xdotool", "windowminimize", "--sync", str(window)])
    harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in wm_state(display, window), 10, "the window to minimize")
    demo.wait_for_event("badge-background", timeout=20)
    assert [update[1]["count"] for update in launcher_entries.wait_for(2)] == [1, 2]
    harness.wait_until(lambda: "urgency" in wm_state(display, window).lower(), 10, "the urgency hint")

    (notification,) = notification_daemon.wait_for_notifications(1)
    assert notification[3] == "Ana"
    notification_daemon.emit("ActivationToken", "us", [GLib.Variant("u", 1), GLib.Variant("s", "velka-prueba-1")])
    notification_daemon.invoke_action(1, "default")
    harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in wm_state(display, window), 10, "the window to be restored")
    harness.wait_until(lambda: harness.active_window(display) == window, 10, "the window to have the focus")
    clicked = demo.wait_for_event("bridge-action", timeout=15)["message"]
    assert clicked["actionId"] == "tap" and clicked["notification"]["title"] == "Ana"
    state = wm_state(display, window)
    assert '_NET_STARTUP_ID(UTF8_STRING) = "velka-prueba-1"' in state
    # The activation ends the urgency hint.
    harness.wait_until(lambda: "urgency" not in wm_state(display, window).lower(), 10, "the urgency hint to go")
    assert run.running()
