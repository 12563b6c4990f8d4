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
HOOK = r"""
const bridge = window.__VELKA_BRIDGE__;
const handler = window.webkit.messageHandlers.velka;
function report(data) {
  navigator.sendBeacon(SERVICE + "/__demo/event", JSON.stringify(data));
}
function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }
function settle(promise) { return promise.then((value) => ({ value }), (error) => ({ error })); }
const deep = "[".repeat(200000) + "]".repeat(200000);

// What a page without the key can post; the key's length is no secret.
async function flood(count) {
  const posted = [];
  const guess = "0".repeat(20);
  const kinds = [
    () => "",
    () => "{}",
    () => guess + "1 " + SERVICE + "\n" + JSON.stringify({ cmd: "plugin:notification|notify", callback: 1, error: 2, payload: {} }),
    () => JSON.stringify({ cmd: "plugin:notification|is_permission_granted", callback: 1, error: 2, payload: {} }),
    () => 42,
    () => ({ cmd: "plugin:notification|notify" }),
    () => [1, 2, 3],
  ];
  for (let i = 0; i < count; ++i) {
    const outcome = handler.postMessage(kinds[i % kinds.length]());
    if (i % 1000 === 0) posted.push(outcome);
  }
  for (const value of [deep, guess + "1 " + SERVICE + "\n" + deep])
    posted.push(handler.postMessage(value));
  // A value nested as deep reaches no handler: the web view cannot carry it to the host, and its
  // promise is the web view's to settle or not.
  let nested = [];
  for (let i = 0; i < 200000; ++i) nested = [nested];
  try { handler.postMessage(nested); } catch (error) { }
  // Every dropped message is settled by the web view with nothing, once the host let it go.
  return (await Promise.all(posted.map(settle))).every((outcome) => outcome.value === undefined);
}

if (location.origin === SERVICE && location.pathname === "/app/") {
  window.addEventListener("load", async () => {
    await sleep(300);
    const released = await flood(20000);
    const after = await settle(bridge.invoke("plugin:notification|is_permission_granted"));
    report({ kind: "hostile-top", released, after });
    location.href = FOREIGN + "/ajena";
  });
}

if (location.origin === FOREIGN) {
  let granted = 0;
  let refused = 0;
  let leaving = false;
  const calling = setInterval(() => {
    bridge.invoke("plugin:notification|is_permission_granted").then((value) => {
      if (value === true) {
        ++granted;
        report({ kind: "foreign-granted", leaving });
      }
    }, () => { ++refused; });
  }, 20);
  window.addEventListener("pagehide", () => report({ kind: "foreign-left", granted, refused, leaving }));
  window.addEventListener("message", async (event) => {
    if (event.data !== "marco-listo") return;
    report({ kind: "foreign-frame" });
    await sleep(200);
    leaving = true;
    // The document keeps calling while the service's slow page loads in its place.
    location.href = SERVICE + "/__demo/lento?ms=3000";
  });
}

if (location.origin === SERVICE && location.pathname === "/__demo/lento") {
  settle(bridge.invoke("plugin:notification|is_permission_granted")).then((outcome) =>
    report({ kind: "slow-page", outcome }));
}
"""

# The cross-origin frame inside the foreign page: no script of the host runs in it, and what it
# posts goes to the same handler.
FRAME_PAGE = r"""<!DOCTYPE html><html><body><script>
const handler = window.webkit.messageHandlers.velka;
const deep = "[".repeat(200000) + "]".repeat(200000);
const posted = [];
for (let i = 0; i < 5000; ++i)
  posted.push(handler.postMessage(i % 2 ? deep.slice(0, 1000) : JSON.stringify({ cmd: "plugin:notification|notify", callback: 1, error: 2 })));
posted.push(handler.postMessage(deep));
posted.push(handler.postMessage("0".repeat(20) + "1 " + SERVICE + "\n" + deep));
Promise.all(posted).then(() => parent.postMessage("marco-listo", "*"));
</script></body></html>"""

FOREIGN_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Ajena</title></head>
<body><p>Otro sitio.</p><iframe src="%s/marco"></iframe></body></html>"""


class ForeignSite:
    """A plain-HTTP site on loopback: its page at localhost, its frame at 127.0.0.1 (another
    origin than the page's)."""

    def __init__(self, service_origin):
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/ajena":
                    body = FOREIGN_PAGE % site.frame_origin
                elif self.path == "/marco":
                    body = FRAME_PAGE.replace("SERVICE", json.dumps(service_origin))
                else:
                    self.send_error(404)
                    return
                data = body.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, format, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        port = self.server.server_address[1]
        self.origin = "http://localhost:%d" % port
        self.frame_origin = "http://127.0.0.1:%d" % port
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


def test_hostile_messages_are_dropped_and_a_foreign_page_is_never_the_service(launch_velka, demo, foreign_site):
    script = "const SERVICE = %s;\nconst FOREIGN = %s;\n%s" % (
        json.dumps(demo.origin), json.dumps(foreign_site.origin), textwrap.dedent(HOOK))
    run = launch_velka(env={"VELKA_TEST_PAGE_SCRIPT": script})

    top = demo.wait_for_event("hostile-top", timeout=60)
    # The flood and the deep messages were let go at once, and a valid call after them works.
    assert top == {"kind": "hostile-top", "released": True, "after": {"value": True}}

    demo.wait_for_event("foreign-frame", timeout=30)
    slow = demo.wait_for_event("slow-page", timeout=30)
    assert slow["outcome"] == {"value": True}
    left = demo.wait_for_event("foreign-left", timeout=10)
    # The foreign document called all through the slow load and was refused every time.
    assert left["granted"] == 0
    assert left["refused"] >= 50
    assert demo.events("foreign-granted") == []

    assert run.running()
    dropped = [line for line in run.stderr().splitlines() if line.startswith("VELKA: dropped")]
    # Tens of thousands of dropped messages leave a handful of lines.
    assert 2 <= len(dropped) <= 16, dropped
