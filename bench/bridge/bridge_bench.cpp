// Bridge calls from a page: a granted command answered on the main thread, called through the
// whole bridge (scripts, key check, access decision, routing, reply framing), against a raw
// script-message round trip on a second handler of the same web view. A third kind posts a
// ready-made call to the host's handler, which parts the host's share of the cost from the page
// scripts'. A fourth, the floor, is what any bridge pays whatever its bookkeeping: a fresh call
// text written as the transport writes it (key, reply id, origin, the call as JSON) posted to the
// host's handler, and the answer parsed. Each kind is sent one call at a time (the round trip) or
// pipelined, a batch's calls all in flight at once (the throughput). One process measures one
// kind: kinds measured side by side in one page slow each other down through the engine's shared
// caches, which no program that only makes bridge calls pays. The page times batches, because its
// clock moves in 1 ms steps, and prints the median batch's time per call and the calls per second
// over all batches.
#include "platform/builder.h"
#include "platform/linux/linux_backend.h"
#include "platform/linux/linux_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace velka;

static constexpr char const page[] = R"html(<!doctype html>
<html><body><script>
const query = new URLSearchParams(location.search);
const BATCHES = Number(query.get("batches"));
const KIND = query.get("kind");
const SIZE = 100;
// The engine compiles the scripts of a call path in tiers over its first few thousand calls, and
// the bridge's path has more of them than a raw message's: the measured batches start after that.
const WARMUP_BATCHES = 30;
const bridge = window.__VELKA_BRIDGE__;
const raw = window.webkit.messageHandlers.raw;
const host = window.webkit.messageHandlers.velka;
const HOST_CALL = 'bench-invocation-key1 velka://localhost\n{"cmd":"plugin:bench|ping","callback":1,"error":2,"payload":{}}';
let lastReplyId = 0;
function floorCall() {
  const id = ++lastReplyId;
  const call = JSON.stringify({ cmd: "plugin:bench|ping", callback: 2 * id, error: 2 * id + 1, payload: {} });
  return host.postMessage("bench-invocation-key" + id + " velka://localhost\n" + call).then((text) => JSON.parse(text));
}
const calls = {
  raw: () => raw.postMessage("ping"),
  host: () => host.postMessage(HOST_CALL),
  floor: floorCall,
  bridge: () => bridge.invoke("plugin:bench|ping"),
};
const pipelined = KIND.endsWith("_pipelined");
const call = calls[KIND.replace("_pipelined", "")];

async function batch() {
  const start = performance.now();
  if (pipelined) {
    const inFlight = [];
    for (let i = 0; i < SIZE; ++i)
      inFlight.push(call());
    await Promise.all(inFlight);
  } else {
    for (let i = 0; i < SIZE; ++i)
      await call();
  }
  return performance.now() - start;
}

(async () => {
  for (let i = 0; i < WARMUP_BATCHES; ++i)
    await batch();
  const times = [];
  for (let i = 0; i < BATCHES; ++i)
    times.push(await batch());
  const total = times.reduce((sum, time) => sum + time, 0);
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))] / SIZE;
  const result = { kind: KIND, calls: BATCHES * SIZE, median_ms: at(0.5), p99_ms: at(0.99), calls_per_s: (BATCHES * SIZE) / (total / 1000) };
  await raw.postMessage("done:" + JSON.stringify(result));
})();
</script></body></html>)html";

static gboolean on_raw_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer app_pointer)
{
    gchar* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "pong");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    if (message.starts_with("done:")) {
        std::printf("%s\n", message.c_str() + 5);
        std::fflush(stdout);
        static_cast<platform::App*>(app_pointer)->exit(0);
    }
    return TRUE;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_bridge raw|bridge|host|floor[_pipelined] BATCHES\n");
        return 2;
    }
    std::string const query = std::string("kind=") + argv[1] + "&batches=" + argv[2];
    auto backend = platform::linux_backend::LinuxBackend::create("velka-bench", "VELKA");
    if (!backend) {
        std::fprintf(stderr, "bench: %s\n", backend.error().message.c_str());
        return 1;
    }
    platform::Context context;
    context.product_name = "VELKA";
    context.app_id = "es.velka.bench";
    context.app_scheme = "velka";
    context.scheme_handler = [](platform::SchemeRequest const&) {
        platform::SchemeResponse response;
        response.headers = { { "Content-Type", "text/html" } };
        response.body.assign(page, page + sizeof page - 1);
        return response;
    };
    context.access = [](std::string_view command, std::string_view, std::string_view, platform::CallOrigin const& origin) {
        return command == "plugin:bench|ping" && origin.kind == platform::CallOrigin::Kind::Local;
    };

    static platform::App* running_app = nullptr;
    platform::Builder builder("bench-invocation-key");
    builder.add_facility(platform::Facility {
        .name = "bench",
        .commands = { { .name = "ping", .thread = platform::CommandThread::Main,
            .handler = [](platform::App&, platform::Call const& call) { call.resolve_json("null"); } } },
    });
    builder.set_setup([query](platform::App& app) -> Result<> {
        platform::WindowAttributes attributes;
        attributes.label = "principal";
        attributes.title = "bench";
        attributes.url = "velka://localhost/index.html?" + query;
        auto* window = TRY(app.create_window(attributes));
        auto* web_view = static_cast<platform::linux_backend::LinuxWindow*>(window)->web_view();
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "raw", nullptr);
        g_signal_connect(content, "script-message-with-reply-received::raw", G_CALLBACK(on_raw_message), running_app);
        return {};
    });
    auto app = std::move(builder).build(std::move(context), std::move(backend.value()));
    if (!app) {
        std::fprintf(stderr, "bench: %s\n", app.error().message.c_str());
        return 1;
    }
    running_app = &app.value();
    return app->run([](platform::App&, platform::RunEvent const&) {});
}
