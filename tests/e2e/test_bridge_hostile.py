"""The page bridge against hostile pages in the real program: floods of messages without the key,
deeply nested ones, and the same from a cross-origin frame, after which the program still runs and
answers valid calls; and a page of another site that sends the window to a slow page of the
service while it keeps calling, which must never be taken for the service."""

import http.server
import json
import textwrap
import threading

import pytest

import harness

# The test build's page hook (VELKA_TEST_PAGE_SCRIPT) runs in every top-level document.
PRELUDE = r"""
const bridge = window.__VELKA_BRIDGE__;
function report(data) {
  navigator.sendBeacon(SERVICE + "/__demo/event", JSON.stringify(data));
}
function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }
function settle(promise) { return promise.then((value) => ({ value }), (error) => ({ error })); }
"""

# What a page without the key can post, from the top document and from a frame of another
# origin (a sandboxed frame, whose origin is opaque): it runs in both. The key's length is no
# secret, so a guess of that length is among them.
FLOOD = r"""
async function flood(count) {
  const handler = window.webkit.messageHandlers.velka;
  const deep = "[".repeat(200000) + "]".repeat(200000);
  const guess = "0".repeat(20) + "1 " + SERVICE + "\n";
  const call = (payload) => '{"cmd":"plugin:notification|notify","callback":1,"error":2,"payload":' + payload + "}";
  const kinds = [
    () => "",
    () => "{}",
    () => guess + call("{}"),
    () => call("{}"),
    () => 42,
    () => ({ cmd: "plugin:notification|notify" }),
    () => [1, 2, 3],
  ];
  const posted = [];
  for (let i = 0; i < count; ++i) {
    const outcome = handler.postMessage(kinds[i % kinds.length]());
    if (i % 1000 === 0) posted.push(outcome);
  }
  for (const value of [deep, call(deep), guess + deep, guess + call(deep)])
    posted.push(handler.postMessage(value));
  // A value nested as deep reaches no handler: the web view cannot carry it to the host, and its
  // promise is the web view's to settle or not.
  let nested = [];
  for (let i = 0; i < 200000; ++i) nested = [nested];
  try { handler.postMessage(nested); } catch (error) { }
  // Every dropped message is settled by the web view with nothing, once the host let it go.
  const outcomes = await Promise.all(posted.map((promise) => promise.then((value) => ({ value }), (error) => ({ error }))));
  return outcomes.every((outcome) => outcome.value === undefined && outcome.error === undefined);
}
"""

FLOODING_HOOK = r"""
if (location.origin === SERVICE && location.pathname === "/app/") {
  window.addEventListener("message", async (event) => {
    if (!event.data || event.data.kind !== "frame-flooded") return;
    const after = await settle(bridge.invoke("plugin:notification|is_permission_granted"));
    report({ kind: "hostile-frame", released: event.data.released, frameHasBridge: event.data.bridge, after });
  });
  window.addEventListener("load", async () => {
    await sleep(300);
    const released = await flood(20000);
    const after = await settle(bridge.invoke("plugin:notification|is_permission_granted"));
    report({ kind: "hostile-top", released, after });
    const frame = document.createElement("iframe");
    frame.sandbox = "allow-scripts";
    frame.srcdoc = "<script>const SERVICE = " + JSON.stringify(SERVICE) + ";\n" + FLOOD_SOURCE +
      "\nflood(5000).then((released) => parent.postMessage({ kind: 'frame-flooded', released, " +
      "bridge: '__VELKA_BRIDGE__' in window }, '*'));<\/script>";
    document.body.appendChild(frame);
  });
}
"""

ATTACKING_HOOK = r"""
if (location.origin === FOREIGN) {
  let granted = 0;
  let refused = 0;
  let leaving = false;
  setInterval(() => {
    bridge.invoke("plugin:notification|is_permission_granted").then((value) => {
      if (value === true) {
        ++granted;
        report({ kind: "foreign-granted", leaving });
      }
    }, () => { ++refused; });
  }, 20);
  window.addEventListener("pagehide", () => report({ kind: "foreign-left", granted, refused, leaving }));
  window.addEventListener("load", async () => {
    await sleep(300);
    leaving = true;
    // The document keeps calling while the service's slow page loads in its place, through a
    // redirection of its own site: from then on the web view reports the service's address.
    location.href = FOREIGN + "/salto";
  });
} else if (location.origin === SERVICE && location.pathname === "/app/") {
  window.addEventListener("load", () => setTimeout(() => { location.href = FOREIGN + "/ajena"; }, 300));
} else if (location.origin === SERVICE && location.pathname === "/__demo/lento") {
  settle(bridge.invoke("plugin:notification|is_permission_granted")).then((outcome) =>
    report({ kind: "slow-page", outcome }));
}
"""

FOREIGN_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Ajena</title></head>
<body><p>Otro sitio.</p></body></html>"""


class ForeignSite:
    """A plain-HTTP site of another origin on the same host as the service: a page, and an
    address that redirects to the service's slow page."""

    def __init__(self, service_origin):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/salto":
                    self.send_response(302)
                    self.send_header("Location", service_origin + "/__demo/lento?ms=3000")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if self.path != "/ajena":
                    self.send_error(404)
                    return
                data = FOREIGN_PAGE.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, format, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = "http://localhost:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def foreign_site(demo):
    site = ForeignSite(demo.origin)
    yield site
    site.stop()


def hook(body, **constants):
    lines = ["const %s = %s;" % (name, json.dumps(value)) for name, value in constants.items()]
    return "\n".join(lines) + PRELUDE + textwrap.dedent(body)


def test_floods_of_keyless_and_deep_messages_are_let_go_and_valid_calls_still_work(launch_velka, demo):
    script = hook(FLOOD + FLOODING_HOOK, SERVICE=demo.origin, FLOOD_SOURCE=FLOOD)
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": script})

    top = demo.wait_for_event("hostile-top", timeout=60)
    # The flood and the deep messages were let go at once, and a valid call after them works.
    assert top == {"kind": "hostile-top", "released": True, "after": {"value": True}}
    frame = demo.wait_for_event("hostile-frame", timeout=60)
    assert frame == {"kind": "hostile-frame", "released": True, "frameHasBridge": False, "after": {"value": True}}

    assert run.running()
    dropped = [line for line in run.stderr().splitlines() if line.startswith("VELKA: dropped")]
    # Tens of thousands of dropped messages leave a handful of lines.
    assert 2 <= len(dropped) <= 16, dropped


def test_a_foreign_page_that_sends_the_window_to_the_service_is_never_taken_for_it(launch_velka, demo, foreign_site):
    script = hook(ATTACKING_HOOK, SERVICE=demo.origin, FOREIGN=foreign_site.origin)
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": script})

    slow = demo.wait_for_event("slow-page", timeout=40)
    assert slow["outcome"] == {"value": True}
    left = demo.wait_for_event("foreign-left", timeout=10)
    # The foreign document called all through the slow load and was refused every time.
    assert left["leaving"] is True
    assert left["granted"] == 0
    assert left["refused"] >= 50
    assert demo.events("foreign-granted") == []
    assert run.running()
