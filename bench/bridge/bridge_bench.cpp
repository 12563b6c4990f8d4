// Bridge round trip from a page: a granted command answered on the main thread, called through
// the whole bridge (scripts, key check, access decision, routing, reply framing), against a raw
// script-message round trip on a second handler of the same web view, in the same run. A third
// kind posts a ready-made call to the host's handler, which parts the host's share of the cost
// from the page scripts'. The page alternates batches of the kinds and times each batch, because
// its clock moves in 1 ms steps.
#include "platform/builder.h"
#include "platform/linux/linux_backend.h"
#include "platform/linux/linux_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace velka;

static constexpr char const page[] = R"html(<!doctype html>
<html><body><script>
const BATCHES = Number(new URLSearchParams(location.search).get("batches") || "100");
const SIZE = 100;
const bridge = window.__VELKA_BRIDGE__;
const raw = window.webkit.messageHandlers.raw;
const host = window.webkit.messageHandlers.velka;

async function batch(kind) {
  const start = performance.now();
  for (let i = 0; i < SIZE; ++i) {
    if (kind === "raw")
      await raw.postMessage("ping");
    else if (kind === "host")
      await host.postMessage('bench-invocation-key1 velka://localhost\n{"cmd":"plugin:bench|ping","callback":1,"error":2,"payload":{}}');
    else
      await bridge.invoke("plugin:bench|ping");
  }
  return (performance.now() - start) / SIZE;
}

function summary(values, total) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median_ms: at(0.5), p99_ms: at(0.99), calls_per_s: (values.length * SIZE) / (total / 1000) };
}

(async () => {
  for (let i = 0; i < 2; ++i) { await batch("raw"); await batch("bridge"); }
  const times = { raw: [], bridge: [], host: [] };
  const totals = { raw: 0, bridge: 0, host: 0 };
  for (let i = 0; i < BATCHES; ++i) {
    for (const kind of i % 2 ? ["raw", "bridge", "host"] : ["host", "bridge", "raw"]) {
      const mean = await batch(kind);
      times[kind].push(mean);
      totals[kind] += mean * SIZE;
    }
  }
  const result = { calls: BATCHES * SIZE, raw: summary(times.raw, totals.raw), bridge: summary(times.bridge, totals.bridge), host: summary(times.host, totals.host) };
  result.ratio_median = result.bridge.median_ms / result.raw.median_ms;
  result.ratio_mean = totals.bridge / totals.raw;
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
    std::string const batches = argc > 1 ? argv[1] : "100";
    auto backend = platform::linux_backend::LinuxBackend::create("velka-bench");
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
    builder.set_setup([batches](platform::App& app) -> Result<> {
        platform::WindowAttributes attributes;
        attributes.label = "principal";
        attributes.title = "bench";
        attributes.url = "velka://localhost/index.html?batches=" + batches;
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
