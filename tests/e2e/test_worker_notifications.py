"""Notifications that the engine itself shows once the service origin holds its permission.
A service worker's (registration.showNotification(), from the page and from the worker) reach the
desktop under the application's identity, and a click reaches the worker's notificationclick;
another origin is refused. The engine shows these persistent notifications itself, without
offering them to the program, so their actions and sound hints are the engine's. A frame's own
Notification, which the page script does not replace, is offered to the program and goes the
page's way: identity, silence, and its click back to the frame. The demo's trabajador.html does
the showing; the page hook sends the window there and plays the frame."""

import json

import pytest

import harness
from test_bridge import APP_ID, hook, notification_daemon  # noqa: F401

TO_WORKER_PAGE = r"""
if (location.origin === SERVICE && location.pathname === "/app/")
  location.replace(FOREIGN + "/app/trabajador.html?vuelta=" + encodeURIComponent(SERVICE + "/app/trabajador.html"));
if (location.origin === SERVICE && location.pathname === "/app/trabajador.html") onLoad(() => {
  const frame = document.createElement("iframe");
  frame.src = "/app/marco.html";
  frame.onload = () => {
    const shown = new frame.contentWindow.Notification("Desde el marco", { body: "Aviso del marco" });
    shown.onclick = () => report({ kind: "frame-click" });
  };
  document.body.append(frame);
});
"""


@pytest.fixture
def foreign(demo_cert_dir, tmp_path):
    """A second demo service: the same host on another port is another origin."""
    service = harness.DemoService(demo_cert_dir, harness.free_port(), str(tmp_path / "foreign"))
    (tmp_path / "foreign").mkdir()
    service.start()
    yield service
    service.stop()


def test_worker_notifications_reach_the_desktop_and_their_clicks_the_worker(launch_velka, demo, foreign, notification_daemon):  # noqa: F811
    script = "const FOREIGN = %s;\n%s" % (json.dumps(foreign.origin), hook(TO_WORKER_PAGE, demo.origin))
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": script})

    refused = foreign.wait_for_event("worker-notifications", timeout=30)["outcome"]
    assert refused["origin"] == foreign.origin
    assert "error" in refused["page"] and "error" in refused["worker"], refused

    shown = demo.wait_for_event("worker-notifications", timeout=30)["outcome"]
    assert shown == {"origin": demo.origin, "page": {"value": "shown"}, "worker": {"value": "shown"}}
    calls = notification_daemon.wait_for_notifications(3)
    assert len(calls) == 3
    ids = {call[3]: number + 1 for number, call in enumerate(calls)}
    by_title = {call[3]: call for call in calls}
    assert set(by_title) == {"Desde la página", "Desde el trabajador", "Desde el marco"}
    for title, body in (("Desde la página", "Aviso de la página"), ("Desde el trabajador", "Aviso del trabajador"),
                        ("Desde el marco", "Aviso del marco")):
        app_name, replaces, icon, summary, shown_body, actions, hints, timeout = by_title[title]
        assert shown_body == body
        assert actions[0] == "default"
        assert hints["desktop-entry"] == APP_ID
    # The frame's went the program's way.
    assert by_title["Desde el marco"][5] == ["default", ""]
    assert by_title["Desde el marco"][6]["suppress-sound"] is True

    notification_daemon.invoke_action(ids["Desde el trabajador"], "default")
    assert demo.wait_for_event("worker-click", timeout=15)["title"] == "Desde el trabajador"
    notification_daemon.invoke_action(ids["Desde el marco"], "default")
    demo.wait_for_event("frame-click", timeout=15)
    assert run.running()
