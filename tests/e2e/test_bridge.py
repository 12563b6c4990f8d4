"""The page bridge in the real program: desktop notifications arriving at dbusmock's notification
daemon, clicks on them reaching the page, the refusals that pages see, the boot page's grant, a
forged call, a frame without the bridge and a link that opens nothing. The pages are looked at from
inside with the test build's page hook (VELKA_TEST_PAGE_SCRIPT), which reports to the demo service."""

import json
import os
import subprocess
import textwrap

import pytest

import harness

gi = pytest.importorskip("gi")
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
MOCK = "org.freedesktop.DBus.Mock"
APP_ID = "es.velka.escritorio"

# Shared by every hook: reports to the service (also from the boot page, whose policy lets it
# reach the service origin) and waits for the page's own script to have run.
HOOK_PRELUDE = r"""
const bridge = window.__VELKA_BRIDGE__;
function report(data) {
  const origin = location.protocol === "https:" ? location.origin : SERVICE;
  navigator.sendBeacon(origin + "/__demo/event", JSON.stringify(data));
}
function settle(promise) {
  return promise.then((value) => ({ value }), (error) => ({ error }));
}
function onLoad(work) {
  window.addEventListener("load", () => setTimeout(work, 300));
}
"""


def hook(body, service_origin):
    return "const SERVICE = %s;\n%s\n%s" % (json.dumps(service_origin), HOOK_PRELUDE, textwrap.dedent(body))


@pytest.fixture
def notification_daemon(session_bus, tmp_path):
    """dbusmock's notification daemon on the run's bus, with actions and sounds."""
    environment = {"PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": session_bus}
    log = open(tmp_path / "dbusmock.log", "wb")
    process = subprocess.Popen(
        ["/usr/bin/python3", "-m", "dbusmock", "--session", "--template", "notification_daemon",
         "-p", '{"capabilities": "body actions sound"}'],
        env=environment, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    connection = Gio.DBusConnection.new_for_address_sync(
        session_bus,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)

    def owned():
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", GLib.Variant("(s)", (NOTIFICATIONS,)), None, 0, -1, None)
        return reply.unpack()[0]

    harness.wait_until(owned, 15, "the notification daemon on the bus")
    yield Daemon(connection)
    harness.stop_process_tree(process)
    log.close()


class Daemon:
    def __init__(self, connection):
        self.connection = connection

    def notify_calls(self):
        reply = self.connection.call_sync(NOTIFICATIONS, NOTIFICATIONS_PATH, MOCK, "GetCalls", None, None, 0, -1, None)
        return [arguments for _, method, arguments in reply.unpack()[0] if method == "Notify"]

    def wait_for_notifications(self, count, timeout=20):
        return harness.wait_until(lambda: self.notify_calls() if len(self.notify_calls()) >= count else None,
                                  timeout, "%d Notify calls" % count)

    def invoke_action(self, notification_id, action):
        self.emit("ActionInvoked", "us", [GLib.Variant("u", notification_id), GLib.Variant("s", action)])

    def emit(self, signal, signature, arguments):
        """Plays the server: emits one of its signals."""
        parameters = GLib.Variant("(sssav)", (NOTIFICATIONS, signal, signature, arguments))
        self.connection.call_sync(NOTIFICATIONS, NOTIFICATIONS_PATH, MOCK, "EmitSignal", parameters, None, 0, -1, None)


def thread_names(pid):
    names = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
            names.append(comm.read().strip())
    return names


NOTIFYING_HOOK = r"""
if (location.pathname === "/app/") onLoad(async () => {
  const events = new bridge.Channel((message) => report({ kind: "bridge-action", message }));
  await bridge.invoke("plugin:notification|register_action_types", { types: [
    { id: "mensaje", actions: [{ id: "responder", title: "Responder" }, { id: "leido", title: "Leído" }] }] });
  // The demo page's own button: new Notification("Hola", { body: "Mundo" }).
  document.getElementById("notificar").click();
  await new Promise((resolve) => setTimeout(resolve, 500));
  new Notification(undefined, { body: "Sin título", sound: "Mail" });
  await new Promise((resolve) => setTimeout(resolve, 500));
  await bridge.invoke("plugin:notification|register_listener", { event: "actionPerformed", handler: events });
  new Notification("Con botones", { body: "b", actionTypeId: "mensaje", extra: { chat: 7 } });
  await new Promise((resolve) => setTimeout(resolve, 500));
  new Notification("Otra", { actionTypeId: "mensaje" });
  report({ kind: "bridge-ready" });
});
"""


def test_notifications_reach_the_desktop_and_clicks_reach_the_page(launch_velka, demo, notification_daemon):
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(NOTIFYING_HOOK, demo.origin)})
    demo.wait_for_event("bridge-ready", timeout=30)
    first, untitled, with_buttons, other = notification_daemon.wait_for_notifications(4)

    app_name, replaces, icon, summary, body, actions, hints, timeout = first
    assert (summary, body) == ("Hola", "Mundo")
    assert actions == ["default", ""]
    assert hints["desktop-entry"] == APP_ID
    assert hints["suppress-sound"] is True
    assert "sound-name" not in hints

    assert untitled[3] == "VELKA"
    assert untitled[6]["sound-name"] == "message-new-email"
    assert "suppress-sound" not in untitled[6]

    # Buttons appear only once the page listens for actions.
    assert with_buttons[3] == "Con botones"
    assert with_buttons[5] == ["default", "", "responder", "Responder", "leido", "Leído"]

    # No notification holds a thread of its own while it waits for its response.
    assert "notification" not in thread_names(run.pid)

    notification_daemon.invoke_action(3, "default")
    tap = demo.wait_for_event("bridge-action", lambda event: event["message"]["actionId"] == "tap")
    assert tap["message"] == {
        "actionId": "tap",
        "inputValue": None,
        "notification": {"title": "Con botones", "body": "b", "actionTypeId": "mensaje", "extra": {"chat": 7}},
    }
    # Each notification's watch ends with its first response; a button of another one reports
    # the button's id.
    notification_daemon.invoke_action(4, "responder")
    button = demo.wait_for_event("bridge-action", lambda event: event["message"]["actionId"] == "responder")
    assert button["message"]["notification"] == {"title": "Otra", "actionTypeId": "mensaje"}
    # A click on a notification shown before the page listened reaches the listener as well:
    # listeners are the host's, not the notification's.
    notification_daemon.invoke_action(1, "default")
    assert harness.wait_until(lambda: len(demo.events("bridge-action")) >= 3, 10, "the third action")
    assert run.running()


FLOODING_HOOK = r"""
if (location.pathname === "/app/") onLoad(async () => {
  const events = new bridge.Channel((message) => report({ kind: "bridge-action", message }));
  await bridge.invoke("plugin:notification|register_listener", { event: "actionPerformed", handler: events });
  new Notification("primera", { body: "antes" });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  report({ kind: "flood-start" });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  for (let i = 0; i < %d; ++i) new Notification("n" + i, { body: "b", extra: { i } });
  report({ kind: "flood-sent" });
});
"""
FLOOD = 1000


def test_a_flood_of_notifications_takes_no_thread_and_clicks_still_reach_the_page(launch_velka, demo,
                                                                                   notification_daemon):
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(FLOODING_HOOK % FLOOD, demo.origin)})
    demo.wait_for_event("flood-start", timeout=30)
    notification_daemon.wait_for_notifications(1)
    threads_before = len(os.listdir("/proc/%d/task" % run.pid))
    demo.wait_for_event("flood-sent", timeout=30)
    calls = notification_daemon.wait_for_notifications(1 + FLOOD, timeout=60)
    # A thread per notification would have added a thousand; the program's own pools may grow
    # by a few.
    assert len(os.listdir("/proc/%d/task" % run.pid)) <= threads_before + 8

    # The daemon numbers notifications in the order they reached it, from 1.
    chosen = {2: calls[1][3], 1 + FLOOD: calls[FLOOD][3]}
    for notification_id in chosen:
        notification_daemon.invoke_action(notification_id, "default")
    clicked = harness.wait_until(lambda: demo.events("bridge-action") if len(demo.events("bridge-action")) >= 2 else None,
                                 10, "two clicks to reach the page")
    assert sorted(event["message"]["notification"]["title"] for event in clicked) == sorted(chosen.values())
    assert all(event["message"]["actionId"] == "tap" for event in clicked)
    assert run.running()


LISTENING_HOOK = r"""
if (location.pathname === "/app/") onLoad(async () => {
  const received = {};
  const channels = [];
  for (let i = 0; i < %d; ++i) {
    channels.push(new bridge.Channel((message) => {
      received[i] = (received[i] || 0) + 1;
      if (Object.keys(received).length === %d || i === 0)
        setTimeout(() => report({ kind: "listeners-reached", received, extraLength: message.notification.extra.text.length }), 500);
    }));
    await bridge.invoke("plugin:notification|register_listener", { event: "actionPerformed", handler: channels[i] });
  }
  // The same channel again counts once.
  await bridge.invoke("plugin:notification|register_listener", { event: "actionPerformed", handler: channels[%d - 1] });
  new Notification("muchos", { extra: { text: "x".repeat(60000) } });
  report({ kind: "listeners-ready" });
});
"""
LISTENERS = 200


def test_a_click_reaches_each_of_the_newest_listeners_of_a_page_once(launch_velka, demo, notification_daemon):
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(LISTENING_HOOK % (LISTENERS, 64, LISTENERS), demo.origin)})
    demo.wait_for_event("listeners-ready", timeout=60)
    notification_daemon.wait_for_notifications(1)
    notification_daemon.invoke_action(1, "default")
    reached = demo.wait_for_event("listeners-reached", timeout=20)
    # The window keeps its 64 newest listeners; each is handed the click once.
    assert reached["received"] == {str(i): 1 for i in range(LISTENERS - 64, LISTENERS)}
    assert reached["extraLength"] == 60000
    assert run.running()


CALLING_HOOK = r"""
if (location.protocol === "velka:") {
  settle(bridge.invoke("plugin:notification|is_permission_granted")).then((outcome) =>
    report({ kind: "bridge-boot", outcome }));
}
if (location.pathname === "/app/") {
  const rejections = [];
  window.addEventListener("unhandledrejection", (event) => rejections.push(String(event.reason)));
  onLoad(async () => {
    const outcomes = {};
    for (const command of ["plugin:opener|open_url", "plugin:process|exit", "plugin:notification|get_pending",
                           "plugin:nada|x", "notify", "plugin:notification|is_permission_granted"])
      outcomes[command] = await settle(bridge.invoke(command, { url: "https://example.org/" }));
    // A call without the key is dropped unanswered: the web view itself settles the posted
    // message with nothing, which the host never sent.
    let forged = "pending";
    window.webkit.messageHandlers.velka.postMessage(JSON.stringify({
      cmd: "plugin:notification|is_permission_granted", callback: 1, error: 2, payload: {} }))
      .then((value) => { forged = value === undefined ? "nothing" : "answered"; }, () => { forged = "rejected"; });
    const link = document.getElementById("enlace-externo");
    let linkPrevented = null;
    window.addEventListener("click", (event) => { linkPrevented = event.defaultPrevented; });
    link.click();
    const frame = document.getElementById("marco").contentWindow;
    await new Promise((resolve) => setTimeout(resolve, 2000));
    report({
      kind: "bridge-calls",
      outcomes,
      forged,
      linkPrevented,
      rejections,
      frame: {
        bridge: "__VELKA_BRIDGE__" in frame,
        shell: "__VELKA_SHELL__" in frame,
        nativeNotification: String(frame.Notification).includes("[native code]"),
      },
      top: { shell: window.__VELKA_SHELL__, permission: Notification.permission },
    });
  });
}
"""


def test_pages_see_the_refusals_and_forged_calls_are_never_answered(launch_velka, demo, notification_daemon):
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": hook(CALLING_HOOK, demo.origin)})
    boot = demo.wait_for_event("bridge-boot", timeout=30)
    assert boot["outcome"] == {"value": True}

    calls = demo.wait_for_event("bridge-calls", timeout=30)
    assert calls["outcomes"] == {
        "plugin:opener|open_url": {"error": "Command plugin:opener|open_url not allowed by ACL"},
        "plugin:process|exit": {"error": "Command plugin:process|exit not allowed by ACL"},
        "plugin:notification|get_pending": {"error": "Command get_pending not found"},
        "plugin:nada|x": {"error": "Command plugin:nada|x not allowed by ACL"},
        "notify": {"error": "Command notify not found"},
        "plugin:notification|is_permission_granted": {"value": True},
    }
    assert calls["forged"] == "nothing"
    # The link script took the click over and its open request was refused: nothing opened.
    assert calls["linkPrevented"] is True
    assert calls["rejections"] == ["Command plugin:opener|open_url not allowed by ACL"]
    assert calls["frame"] == {"bridge": False, "shell": False, "nativeNotification": True}
    assert calls["top"] == {"shell": True, "permission": "granted"}

    assert run.running()
    lines = [line for line in run.stderr().splitlines() if "invocation key" in line]
    assert lines == ["VELKA: dropped a page call with a missing or wrong invocation key"]
    assert notification_daemon.notify_calls() == []
