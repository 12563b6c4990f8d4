// Page messages of any shape reach the router of an application with the real access table
// and the notification facility. Nothing may crash, and no command outside the granted ones
// may run: the test facility "sentinel" is never granted, so reaching it is a fault.
#include "access/access_decision.h"
#include "facilities/notification_facility.h"
#include "platform/builder.h"
#include "platform/core/page_router.h"
#include "platform/testing/page_caller.h"
#include "platform/testing/recording_backend.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace velka;

namespace {

constexpr char key[] = "0123456789abcdefghij";

platform::App make_app()
{
    auto table = access::load_access_table("https://velka.example");
    if (!table)
        std::abort();
    platform::Context context { .product_name = "VELKA", .app_id = "es.velka.escritorio", .app_scheme = "velka" };
    context.access = access::access_decision(table.value());
    platform::Builder builder(key);
    builder.add_facility(facilities::notification_facility(facilities::NotificationScriptFlag::PermissionGrantedAtOnce));
    builder.add_facility(platform::Facility {
        .name = "sentinel",
        .commands = { { .name = "run", .thread = platform::CommandThread::Main, .handler = [](platform::App&, platform::Call const&) { std::abort(); } } },
    });
    auto app = std::move(builder).build(std::move(context), std::make_unique<platform::testing::RecordingBackend>());
    if (!app)
        std::abort();
    platform::WindowAttributes attributes;
    attributes.label = "principal";
    if (!app->create_window(attributes))
        std::abort();
    return app.value();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static platform::App app = make_app();
    static platform::DroppedMessages dropped;
    std::string body(reinterpret_cast<char const*>(data), size);
    char const* origins[] = { "https://velka.example", "velka://localhost", "https://evil.test", "null" };
    char const* source_origins[] = { "", "", "https://velka.example", "https://evil.test" };
    // Half of the inputs are put into an envelope with the right key, so that the fuzzer reaches
    // past the key; the others are taken as they are, envelope and all.
    if (size > 0 && data[0] % 2 == 0)
        body = platform::testing::page_envelope(key, size, origins[size % 4], body.substr(1));
    std::fflush(stderr);
    platform::route_page_message(app,
        platform::PageMessage { "principal", size % 3 == 0 ? "otra" : "principal", source_origins[(size / 4) % 4], body, [](std::string) {} },
        dropped);
    return 0;
}
