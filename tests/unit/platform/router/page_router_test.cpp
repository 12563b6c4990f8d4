/*
 * Sends raw and well-formed page messages through the router of an app with a recording backend,
 * then checks what was answered, what was dropped and what the handlers saw. A message is an
 * envelope (key, reply id, origin, newline) followed by the call as JSON. It passes the key check,
 * then the checks of size, name and grant, and only then is it parsed and handed to a handler.
 * Answers gathers the replies and Seen what reached the handlers. A test that expects an answer
 * must wait for it before it reads Seen, since a handler may run on another thread.
 */
#include "platform/builder.h"
#include "platform/bridge_channel.h"
#include "platform/core/page_call.h"
#include "platform/core/page_envelope.h"
#include "platform/core/page_router.h"
#include "platform/testing/page_caller.h"
#include "platform/testing/recording_backend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

using namespace velka;
using namespace velka::platform;
using Json = nlohmann::json;

namespace {

// Twenty characters long. The tests cut it to 19 or change its last character to get a near miss,
// so a change of its length or ending has to be carried over to them.
constexpr char key[] = "k3Y.0123456789abcdef";

// Answers as they reach the page, in arrival order, from any thread.
struct Answers {
    // Guards received, which the thread that delivers an answer writes while the test's thread
    // reads it.
    std::mutex answers_lock;
    std::condition_variable arrived;
    std::vector<Json> received;

    // Parses the text before it is stored, so an answer that is not JSON throws here instead of
    // reaching a comparison.
    void add(std::string const& text)
    {
        std::scoped_lock guard(answers_lock);
        received.push_back(Json::parse(text));
        arrived.notify_all();
    }

    // Returns the answer numbered count, starting from 1; zero would index before the first
    // element. If fewer have arrived after five seconds it returns a null Json, so a lost answer
    // fails the caller's comparison instead of hanging the run.
    Json wait_for(std::size_t count)
    {
        std::unique_lock guard(answers_lock);
        // The predicate is checked before sleeping and after each wake-up, so an answer that came
        // before the call is found at once and a spurious wake-up does no harm.
        arrived.wait_for(guard, std::chrono::seconds(5), [&] { return received.size() >= count; });
        return received.size() >= count ? received[count - 1] : Json();
    }

    // Counts what has arrived so far without waiting, so an answer still on its way from another
    // thread is missed.
    std::size_t size()
    {
        std::scoped_lock guard(answers_lock);
        return received.size();
    }
};

// What the handlers that call remember were given. The commands pile up over a fixture's life,
// while origin, arguments and headers hold the latest recorded call only.
struct Seen {
    std::mutex seen_lock;
    std::vector<std::string> commands;
    CallOrigin origin;
    CallArguments arguments;
    CallHeaders headers;
};

// Builds the facility that the tests call as plugin:pruebas. Its handlers between them use each
// way to answer: JSON, text, bytes and rejection. They hold seen through a shared pointer, so it
// lives as long as any of them does.
Facility test_facility(std::shared_ptr<Seen> seen)
{
    // Locks because lejos is declared for another thread than eco, and both write to the same
    // record.
    auto remember = [seen](Call const& call) {
        std::scoped_lock guard(seen->seen_lock);
        seen->commands.push_back(call.command());
        seen->origin = call.origin();
        seen->arguments = call.arguments();
        seen->headers = call.headers();
    };
    return Facility {
        .name = "pruebas",
        .commands = {
            { .name = "eco", .thread = CommandThread::Main, .handler = [remember](App&, Call const& call) {
                 // Recording comes before answering. A test reads Seen as soon as the answer
                 // arrives, so the other order would let it look too early.
                 remember(call);
                 // Echoes a JSON payload as its own text. A raw body has no JSON to echo, so it
                 // gets the fixed string "raw", which tells the test which kind arrived.
                 call.resolve_json(call.arguments().kind == CallArguments::Kind::Json ? call.arguments().json : "\"raw\"");
             } },
            { .name = "lejos", .thread = CommandThread::Async, .handler = [remember](App&, Call const& call) {
                 remember(call);
                 call.resolve_text("desde el trabajador");
             } },
            { .name = "bytes", .thread = CommandThread::Main, .handler = [](App&, Call const& call) {
                 // Takes in zero and the largest byte value, so an answer that ended at a zero
                 // byte or used signed bytes would show.
                 call.resolve_bytes({ 0, 1, 255 });
             } },
            { .name = "falla", .thread = CommandThread::Main, .handler = [](App&, Call const& call) {
                 // Rejects without recording the call, which lets RefusalTexts expect an empty
                 // command list even though this handler has run.
                 call.reject("algo salió mal");
             } },
            { .name = "canal", .thread = CommandThread::Main, .handler = [](App& app, Call const& call) {
                 auto arguments = Json::parse(call.arguments().json);
                 // A missing "canal" entry becomes an empty string and takes the same path as any
                 // other text that may fail to parse.
                 auto channel = BridgeChannel::parse(arguments.value("canal", ""), call.window_label());
                 if (!channel) {
                     call.reject(channel.error().message);
                     return;
                 }
                 // Both messages go out before the call is resolved, so a test that has the answer
                 // can expect to find them in the window's log.
                 channel->send(app, R"({"n":1})");
                 channel->send(app, R"({"n":2})");
                 call.resolve_json("null");
             } },
        },
    };
}

// An app with the test facility, one window named "principal" and an access rule of its own. Every
// test builds a fresh one, so the drop counts, answers and recorded commands start empty.
struct Fixture {
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    platform::testing::RecordingBackend* backend { nullptr };
    std::optional<App> app;

    Fixture()
    {
        auto recording = std::make_unique<platform::testing::RecordingBackend>();
        // The plain pointer has to be taken before the backend is moved into the build below,
        // which leaves recording null. It does not own the backend.
        backend = recording.get();
        Context context;
        context.app_scheme = "velka";
        // Grants the test facility's commands, and one command of a facility that is not registered.
        context.access = [](std::string_view command, std::string_view window, std::string_view, CallOrigin const& origin) {
            // The prefix admits any command of pruebas, even one it lacks, so a test can get past
            // the grant and reach the "not found" answers.
            bool const known = command.starts_with("plugin:pruebas|") || command == "plugin:fantasma|x";
            bool const trusted = origin.kind == CallOrigin::Kind::Local || origin.url == "https://velka.example";
            return known && trusted && window == "principal";
        };
        Builder builder(key);
        builder.add_facility(test_facility(seen));
        auto built = std::move(builder).build(std::move(context), std::move(recording));
        // An EXPECT and not an ASSERT, because the ASSERT macros return from the function and
        // gtest does not allow that in a constructor.
        EXPECT_TRUE(built);
        app = built.value();
        WindowAttributes attributes;
        attributes.label = "principal";
        EXPECT_TRUE(app->create_window(attributes));
        // The window's log holds what the pages get; its showing is no part of that.
        backend->windows.at(0)->log.clear();
    }

    // Sends a call the way a page does, through PageCaller, which takes the page's address and the
    // window. Answers that come this way are compared whole and carry no id, unlike those of
    // post_body.
    void post(Json message, std::string origin = "https://velka.example", std::string window = "principal")
    {
        caller.post(*app, origin, message.dump(), [answers = answers](std::string reply) { answers->add(reply); }, window);
    }

    // Posts a body as it stands; returns what the report wrote.
    std::string post_body(std::string body, std::string source_origin = {})
    {
        ::testing::internal::CaptureStderr();
        // An empty source_origin leaves the sender to the origin named in the envelope. The body
        // is passed on unchanged, so the caller has to put the key and head in front itself.
        route_page_message(*app, PageMessage { "principal", "principal", std::move(source_origin), std::move(body),
                                     [answers = answers](std::string reply) { answers->add(reply); } }, caller.dropped);
        // Holds only what was written to stderr before the routing call returned. Drops are
        // reported within that call, so their lines are in it.
        return ::testing::internal::GetCapturedStderr();
    }

    // The callback and error ids are needed for the message to count as a call, but the answer is
    // matched by the reply id of the envelope: tests that send 5 or 9 there get that number back,
    // not 11 or 12.
    static Json call(std::string command, Json payload = Json::object())
    {
        return Json { { "cmd", std::move(command) }, { "callback", 11 }, { "error", 12 }, { "payload", std::move(payload) } };
    }

    // Also keeps the drop counters that post_body hands to the router, so both ways of posting
    // belong to one fixture's counts.
    platform::testing::PageCaller caller;
};

// Nests an array depth levels deep.
std::string nested(std::size_t depth)
{
    // The result is valid JSON with an empty innermost array: a depth of 2 gives [[]]. At 200,000
    // levels it is 400,000 bytes, well below the size limit, so depth alone is what such a call is
    // judged by.
    return std::string(depth, '[') + std::string(depth, ']');
}

// A call that the access rule grants and eco answers. If a message holding it is dropped, the
// envelope is the reason and not the call.
std::string valid_call()
{
    return R"({"cmd":"plugin:pruebas|eco","callback":1,"error":2,"payload":{}})";
}

// A std::string, so that string literals can be joined to it with a plus sign.
std::string const with_key = key;

}

TEST(PageEnvelope, TheKeyIsComparedBeforeAnythingIsParsed)
{
    Fixture fixture;
    std::string const deep = nested(200'000);
    std::string const wrong_key = "k3Y.0123456789abcdeX";
    struct Case {
        std::string body;
        DropReason reason;
    };
    // The wrong key differs from the right one in its last character only, and the cut key lacks
    // just that character. A comparison that stopped early would let them through.
    Case const cases[] = {
        // Without the key at its start a message is judged by no more than the key's length:
        // a call that would be granted, or one that nests 200,000 levels deep, is dropped alike.
        { wrong_key + "1 https://velka.example\n" + valid_call(), DropReason::WrongKey },
        { wrong_key + "1 https://velka.example\n" + deep, DropReason::WrongKey },
        { deep, DropReason::WrongKey },
        { "", DropReason::WrongKey },
        { with_key.substr(0, 19), DropReason::WrongKey },
        // The key anywhere but at the start is no key, nor is a key inside the call.
        { "1 https://velka.example\n" + with_key + valid_call(), DropReason::WrongKey },
        { R"({"key":"k3Y.0123456789abcdef","cmd":"plugin:pruebas|eco","callback":1,"error":2})", DropReason::WrongKey },
        // With the key a message that is no call object is dropped unparsed.
        { with_key + "1 https://velka.example\n" + deep, DropReason::NotACall },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.body.substr(0, 80));
        // Several rows share a reason and the fixture is shared too, so each row checks that its
        // count rose by one and not what the total is.
        auto const before = fixture.caller.dropped.count(test.reason);
        fixture.post_body(test.body);
        EXPECT_EQ(fixture.caller.dropped.count(test.reason), before + 1);
    }
    EXPECT_EQ(fixture.answers->size(), 0u);
    EXPECT_TRUE(fixture.seen->commands.empty());
}

TEST(PageEnvelope, Head)
{
    struct Case {
        std::string after_key;
        std::optional<std::uint32_t> reply_id;
        char const* origin;
        char const* call;
    };
    // The reply id is an unsigned 32-bit decimal, so 4294967295 opens and 4294967296 does not. One
    // space has to follow it, then a non-empty origin, then a newline. What comes after that
    // newline is handed over as it stands, even if empty. An origin of 4096 characters is refused.
    Case const cases[] = {
        { "7 https://velka.example\n{}", 7, "https://velka.example", "{}" },
        { "4294967295 null\n", 4294967295u, "null", "" },
        { "0 velka://localhost\n{\"a\":\"\\n\"}", 0, "velka://localhost", "{\"a\":\"\\n\"}" },
        { "4294967296 null\n{}", {}, "", "" },
        { "-1 null\n{}", {}, "", "" },
        { " null\n{}", {}, "", "" },
        { "1null\n{}", {}, "", "" },
        { "1 null{}", {}, "", "" },
        { "1 \n{}", {}, "", "" },
        { "1 " + std::string(4096, 'a') + "\n{}", {}, "", "" },
        { "", {}, "", "" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.after_key.substr(0, 40));
        std::string const body = with_key + test.after_key;
        auto opened = open_page_envelope(body, key);
        // An ASSERT, because the lines below read either the value or the error and need to know
        // which of the two is there.
        ASSERT_EQ(opened.has_value(), test.reply_id.has_value());
        if (!test.reply_id) {
            EXPECT_EQ(opened.error(), EnvelopeFault::Malformed);
            continue;
        }
        EXPECT_EQ(opened->reply_id, *test.reply_id);
        EXPECT_EQ(opened->origin, test.origin);
        EXPECT_EQ(opened->call, test.call);
    }
    // The message comes first and the key second. Text after the key is allowed, a message shorter
    // than the key is not, and case counts.
    EXPECT_TRUE(begins_with_key("abc", "abc"));
    EXPECT_TRUE(begins_with_key("abcd", "abc"));
    EXPECT_FALSE(begins_with_key("ab", "abc"));
    EXPECT_FALSE(begins_with_key("abC", "abc"));
    EXPECT_FALSE(begins_with_key("xbc", "abc"));
    EXPECT_EQ(open_page_envelope("1 null\n{}", "").error(), EnvelopeFault::WrongKey);
}

TEST(PageRouter, DroppedMessagesAreNeverAnsweredAndReportedWithoutEitherKeyAndWithoutFlooding)
{
    Fixture fixture;
    // As long as the real key, so it is refused for its content and not its length.
    std::string const forged = "forged-key-000000000";
    std::string error = fixture.post_body(forged + "1 https://velka.example\n" + valid_call());
    EXPECT_EQ(error, "VELKA: dropped a page call with a missing or wrong invocation key\n");
    EXPECT_EQ(error.find(key), std::string::npos);
    EXPECT_EQ(error.find("forged-key"), std::string::npos);

    // The first few of a reason have a line each, then a line at every power of ten.
    std::string all;
    // Starts at 2 because the message above was the first drop. Numbers 2 and 3 are reported
    // plainly, 4 to 9 not at all, then 10, 100 and 1000 with the count, so a thousand drops write
    // six lines.
    for (int i = 2; i <= 1000; ++i)
        all += fixture.post_body(forged + valid_call());
    EXPECT_EQ(all, "VELKA: dropped a page call with a missing or wrong invocation key\n"
                   "VELKA: dropped a page call with a missing or wrong invocation key\n"
                   "VELKA: dropped a page call with a missing or wrong invocation key (10 so far)\n"
                   "VELKA: dropped a page call with a missing or wrong invocation key (100 so far)\n"
                   "VELKA: dropped a page call with a missing or wrong invocation key (1000 so far)\n");
    // Each reason is counted by itself: after 1000 drops for the key, the first message that is no
    // call still gets a plain line.
    EXPECT_EQ(fixture.post_body(with_key + "1 null\n[]"), "VELKA: dropped a page message that is not a call\n");
    EXPECT_EQ(fixture.answers->size(), 0u);
    EXPECT_TRUE(fixture.seen->commands.empty());
}

TEST(PageRouter, MessagesThatAreNotCallsAreDroppedWithoutAnAnswer)
{
    Fixture fixture;
    // The key is right and the named command is granted in each row that has one, so only the
    // shape can be at fault: callback ids outside 32 unsigned bits, a raw value above 255, raw
    // together with payload, or a header value that is not a string.
    std::vector<std::string> calls = { "", "nope", "[]", "{}", R"({"cmd":1,"callback":1,"error":2})",
        R"({"cmd":"plugin:pruebas|eco","callback":-1,"error":2})",
        R"({"cmd":"plugin:pruebas|eco","callback":4294967296,"error":2})",
        R"({"cmd":"plugin:pruebas|eco","callback":1,"error":2,"raw":[1,256]})",
        R"({"cmd":"plugin:pruebas|eco","callback":1,"error":2,"raw":[1],"payload":{}})",
        R"({"cmd":"plugin:pruebas|eco","callback":1,"error":2,"headers":{"A":1}})" };
    for (auto const& call : calls) {
        SCOPED_TRACE(call);
        fixture.post_body(platform::testing::page_envelope(key, 1, "https://velka.example", call));
    }
    EXPECT_EQ(fixture.caller.dropped.count(DropReason::NotACall), calls.size());
    EXPECT_EQ(fixture.answers->size(), 0u);
    EXPECT_TRUE(fixture.seen->commands.empty());
}

TEST(PageRouter, TheSenderIsTheOriginThatTheWebViewNamesOrElseTheEnvelopes)
{
    struct Case {
        char const* envelope_origin;
        char const* source_origin;
        bool granted;
    };
    // A sender without a grant is still answered, with ok set to false, unlike a message that is
    // dropped. That is why every row here waits for one more answer.
    Case const cases[] = {
        { "https://velka.example", "", true },
        { "velka://localhost", "", true },
        { "http://velka.example", "", false },
        { "null", "", false },
        // The web view's word counts over the document's.
        { "https://velka.example", "https://evil.test", false },
        { "https://evil.test", "https://velka.example", true },
    };
    Fixture fixture;
    std::size_t count = 0;
    for (auto const& test : cases) {
        SCOPED_TRACE(std::string(test.envelope_origin) + " / " + test.source_origin);
        fixture.post_body(platform::testing::page_envelope(key, 5, test.envelope_origin, Fixture::call("plugin:pruebas|eco").dump()), test.source_origin);
        Json answer = fixture.answers->wait_for(++count);
        EXPECT_EQ(answer["id"], 5);
        EXPECT_EQ(answer["ok"], test.granted);
    }
}

TEST(PageRouter, RefusalTexts)
{
    struct Case {
        char const* command;
        char const* page;
        char const* window;
        char const* text;
    };
    // The rows show the order of the checks. A name without the plugin prefix is "not found"
    // before any grant is asked for. An ungranted command gets the ACL text whether or not its
    // facility exists, so the answer does not reveal which. Only granted calls learn that a
    // facility or command is missing, or get the handler's own text.
    Case const cases[] = {
        { "plugin:opener|open_url", "https://velka.example/app/", "principal", "Command plugin:opener|open_url not allowed by ACL" },
        { "plugin:nada|x", "https://velka.example/app/", "principal", "Command plugin:nada|x not allowed by ACL" },
        { "plugin:pruebas|eco", "https://otro.example/", "principal", "Command plugin:pruebas|eco not allowed by ACL" },
        { "plugin:pruebas|eco", "https://velka.example/", "otra", "Command plugin:pruebas|eco not allowed by ACL" },
        { "eco", "https://velka.example/app/", "principal", "Command eco not found" },
        { "plugin:fantasma|x", "https://velka.example/app/", "principal", "plugin fantasma not found" },
        { "plugin:pruebas|nada", "https://velka.example/app/", "principal", "Command nada not found" },
        { "plugin:pruebas|falla", "velka://localhost/", "principal", "algo salió mal" },
    };
    Fixture fixture;
    std::size_t count = 0;
    for (auto const& test : cases) {
        SCOPED_TRACE(test.command);
        fixture.post(Fixture::call(test.command), test.page, test.window);
        Json answer = fixture.answers->wait_for(++count);
        EXPECT_EQ(answer, (Json { { "ok", false }, { "text", test.text } }));
    }
    // Holds although falla ran for the last row, as that handler does not record its calls.
    EXPECT_TRUE(fixture.seen->commands.empty());
}

TEST(PageRouter, GrantedCommandsRunOnTheirThreadAndAnswerJsonTextOrBytes)
{
    Fixture fixture;
    fixture.post(Fixture::call("plugin:pruebas|eco", Json { { "a", { 1, 2 } }, { "b", "ñ" } }), "velka://localhost/index.html");
    EXPECT_EQ(fixture.answers->wait_for(1), (Json { { "ok", true }, { "json", { { "a", { 1, 2 } }, { "b", "ñ" } } } }));
    EXPECT_EQ(fixture.seen->origin.kind, CallOrigin::Kind::Local);

    // lejos is an Async command, so its answer may come after post has returned; wait_for covers
    // both cases.
    fixture.post(Fixture::call("plugin:pruebas|lejos"));
    EXPECT_EQ(fixture.answers->wait_for(2), (Json { { "ok", true }, { "text", "desde el trabajador" } }));

    fixture.post(Fixture::call("plugin:pruebas|bytes"));
    EXPECT_EQ(fixture.answers->wait_for(3), (Json { { "ok", true }, { "bytes", { 0, 1, 255 } } }));

    Json raw = Fixture::call("plugin:pruebas|eco");
    // The payload has to go before raw is added, since a call that carries both is not a call and
    // would be dropped without an answer.
    raw.erase("payload");
    raw["raw"] = { 7, 8, 9 };
    fixture.post(raw);
    EXPECT_EQ(fixture.answers->wait_for(4), (Json { { "ok", true }, { "json", "raw" } }));
    EXPECT_EQ(fixture.seen->arguments.kind, CallArguments::Kind::Raw);
    EXPECT_EQ(fixture.seen->arguments.raw, (std::vector<std::uint8_t> { 7, 8, 9 }));
    EXPECT_EQ(fixture.seen->origin.url, "https://velka.example");

    Json without_payload = Fixture::call("plugin:pruebas|eco");
    without_payload.erase("payload");
    fixture.post(without_payload);
    // A call without a payload reaches its handler as JSON arguments with an empty object, so a
    // handler can parse them without a special case.
    EXPECT_EQ(fixture.answers->wait_for(5), (Json { { "ok", true }, { "json", Json::object() } }));
}

TEST(PageRouter, ChannelsDeliverTheirMessagesInOrderThroughTheWindow)
{
    Fixture fixture;
    // The channel id lies above 2147483647, so it would come out wrong if it passed through a
    // signed 32-bit number.
    fixture.post(Fixture::call("plugin:pruebas|canal", { { "canal", "__CHANNEL__:3735928559" } }));
    EXPECT_EQ(fixture.answers->wait_for(1), (Json { { "ok", true }, { "json", nullptr } }));
    auto const& log = fixture.backend->windows.at(0)->log;
    // The whole log can be compared because Fixture cleared it after the window was made. The id
    // and the JSON stand in the script as they were sent.
    EXPECT_EQ(log, (std::vector<std::string> { "script:window.__VELKA_BRIDGE__.deliver(3735928559, {\"n\":1});",
                       "script:window.__VELKA_BRIDGE__.deliver(3735928559, {\"n\":2});" }));

    // One answer has already been taken above, so the first bad channel is answered as number 2.
    std::size_t count = 1;
    // The prefix must match and the whole rest must be an unsigned 32-bit number. The id becomes
    // part of a script, so digits followed by other text are refused and not cut down to the
    // digits.
    for (char const* bad : { "", "__CHANNEL__:", "__CHANNEL__:x1", "__CHANNEL__:-1", "__CHANNEL__:4294967296", "__CHANNEL__:1;alert(1)", "CHANNEL:1" }) {
        SCOPED_TRACE(bad);
        fixture.post(Fixture::call("plugin:pruebas|canal", { { "canal", bad } }));
        EXPECT_EQ(fixture.answers->wait_for(++count), (Json { { "ok", false }, { "text", "invalid channel string" } }));
    }
}

TEST(PageOrigin, LocalOnlyForTheAppOrigin)
{
    struct Case {
        char const* url;
        CallOrigin::Kind kind;
        char const* origin;
    };
    // The origin is scheme, host and port in lower case, without user, path, query or fragment,
    // and without the scheme's default port: 443 vanishes from an https address, 8443 stays. Only
    // an exact match with the app's origin is Local, so an added port or a longer host makes the
    // page Remote. Addresses with no host give "null".
    Case const cases[] = {
        { "velka://localhost/", CallOrigin::Kind::Local, "velka://localhost" },
        { "velka://localhost/index.html?x#y", CallOrigin::Kind::Local, "velka://localhost" },
        { "VELKA://LocalHost", CallOrigin::Kind::Local, "velka://localhost" },
        { "velka://localhost.evil.test/", CallOrigin::Kind::Remote, "velka://localhost.evil.test" },
        { "velka://user@localhost:1/", CallOrigin::Kind::Remote, "velka://localhost:1" },
        { "https://velka.example/app/?q#f", CallOrigin::Kind::Remote, "https://velka.example" },
        { "https://velka.example:443/", CallOrigin::Kind::Remote, "https://velka.example" },
        { "https://velka.example:8443/", CallOrigin::Kind::Remote, "https://velka.example:8443" },
        { "https://user:pw@velka.example/", CallOrigin::Kind::Remote, "https://velka.example" },
        { "http://velka.example/", CallOrigin::Kind::Remote, "http://velka.example" },
        { "about:blank", CallOrigin::Kind::Remote, "null" },
        { "data:text/html,hola", CallOrigin::Kind::Remote, "null" },
        { "", CallOrigin::Kind::Remote, "null" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.url);
        auto origin = page_origin(test.url, "velka://localhost");
        EXPECT_EQ(origin.kind, test.kind);
        EXPECT_EQ(origin.url, test.origin);
    }
}

TEST(PageCallParser, ReadsHeadersAndArguments)
{
    auto call = parse_page_call(R"({"cmd":"c","callback":1,"error":4294967295,"payload":{"x":[1]},"headers":{"B":"2","A":"b"}})");
    ASSERT_TRUE(call) << call.error().message;
    // The arguments are kept as JSON text and not as a parsed value; the handler parses them if it
    // needs to.
    EXPECT_EQ(call->arguments.json, R"({"x":[1]})");
    EXPECT_EQ(call->headers, (CallHeaders { { "A", "b" }, { "B", "2" } }));
    EXPECT_FALSE(parse_page_call(R"({"cmd":"c","callback":1,"error":2,"headers":[]})"));
    // The depth limit holds for the whole call, its arguments included.
    std::string const at_limit = std::string(page_call_max_depth - 1, '[') + std::string(page_call_max_depth - 1, ']');
    // The call object is itself one level. With a limit of 128 the payload here has 127, which
    // makes exactly 128 and passes; the extra array on the next line makes 129 and fails.
    EXPECT_TRUE(parse_page_call(R"({"cmd":"c","callback":1,"error":2,"payload":)" + at_limit + "}"));
    EXPECT_FALSE(parse_page_call(R"({"cmd":"c","callback":1,"error":2,"payload":[)" + at_limit + "]}"));
}

TEST(PageRouter, TheHeadersOfACallReachItsHandler)
{
    Fixture fixture;
    Json call = Fixture::call("plugin:pruebas|eco");
    call["headers"] = { { "Content-Type", "application/json" }, { "X-Velka", "sí" } };
    fixture.post(call);
    // The result is not needed, but the wait is: it makes sure that the handler has recorded the
    // headers before they are read.
    fixture.answers->wait_for(1);
    EXPECT_EQ(fixture.seen->headers, (CallHeaders { { "Content-Type", "application/json" }, { "X-Velka", "sí" } }));
}

TEST(PageCallCommand, IsReadWithoutParsingTheRest)
{
    struct Case {
        std::string call;
        std::optional<std::string> name;
    };
    // Placed after a name to show that reading stops there. A reader that went on to parse the
    // rest would return nothing for that row.
    std::string const unparseable = R"(,"payload":[1,}{"x)";
    Case const cases[] = {
        { R"({"cmd":"plugin:a|b","callback":1,"error":2})", "plugin:a|b" },
        // Whatever precedes the name is skipped by its brackets and strings, not parsed.
        { R"( { "callback" : 1 , "payload" : {"cmd":"inner","s":"}\"{","a":[[],{}]}, "cmd" : "plugin:a|b" })", "plugin:a|b" },
        { R"({"cmd":"plugin:a\u007cb\u00f1")" + unparseable, "plugin:a|bñ" },
        { R"({"error":-1,"raw":[1,2],"cmd":"x"})", "x" },
        { R"({"payload":{"cmd":"inner"}})", std::nullopt },
        { R"({"cmd":1})", std::nullopt },
        { R"({"cmd":"unterminated)", std::nullopt },
        { R"({"cmd":"bad escape \x"})", std::nullopt },
        { R"({"a":"unterminated)", std::nullopt },
        { R"({"a":[1,"]"})", std::nullopt },
        { R"({"a" 1,"cmd":"x"})", std::nullopt },
        { R"({"a":1 "cmd":"x"})", std::nullopt },
        { R"(["cmd","x"])", std::nullopt },
        { "", std::nullopt },
        { "{", std::nullopt },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.call);
        EXPECT_EQ(read_page_call_command(test.call), test.name);
    }
}

// A call is judged by its size, its name and its sender before its arguments are parsed: a refused
// call is answered even when its arguments could never be parsed, and a granted one that nests too
// deep or is too large is answered with a text, since its reply id is known.
TEST(PageRouter, DecidesBeforeTheArgumentsAreParsedAndAnswersWhatItRefuses)
{
    std::string const deep = nested(200'000);
    // The call object around this payload adds one level, so the whole call is just one deeper
    // than the limit.
    std::string const over_deep = nested(page_call_max_depth);
    auto with_payload = [](std::string command, std::string const& payload) {
        return R"({"cmd":")" + command + R"(","callback":1,"error":2,"payload":)" + payload + "}";
    };
    std::string const at_limit_head = R"({"cmd":"plugin:pruebas|eco","callback":1,"error":2,"payload":")";
    // The 2 stands for the closing quote and brace, so head, filler and ending add up to exactly
    // page_call_max_size. One more space, as in a row below, puts the call over the limit.
    std::string const at_limit = at_limit_head + std::string(page_call_max_size - at_limit_head.size() - 2, 'a') + "\"}";
    struct Case {
        char const* what;
        std::string origin;
        std::string call;
        std::optional<Json> answer;
    };
    auto refused = [](std::string text) { return Json { { "ok", false }, { "text", std::move(text) } }; };
    // Size is judged first: the oversized call of a foreign page gets the size text and not the
    // ACL one. Name and sender come next, so their refusals are sent even for broken payloads.
    // Parsing comes last, where too much depth is answered but malformed JSON or a second name is
    // dropped, which a row without an answer stands for.
    Case const cases[] = {
        { "foreign, 200,000 deep", "https://evil.test", with_payload("plugin:pruebas|eco", deep),
            refused("Command plugin:pruebas|eco not allowed by ACL") },
        { "foreign, unparseable", "https://evil.test", with_payload("plugin:pruebas|eco", "[1,}"),
            refused("Command plugin:pruebas|eco not allowed by ACL") },
        { "no facility, unparseable", "https://velka.example", with_payload("plugin:nada|x", "{"), refused("Command plugin:nada|x not allowed by ACL") },
        { "no prefix, unparseable", "https://velka.example", with_payload("eco", "{"), refused("Command eco not found") },
        { "granted, one level too deep", "https://velka.example", with_payload("plugin:pruebas|eco", over_deep),
            refused("the call nests deeper than 128 levels") },
        { "granted, 200,000 deep", "https://velka.example", with_payload("plugin:pruebas|eco", deep), refused("the call nests deeper than 128 levels") },
        { "granted, over the size", "https://velka.example", at_limit + " ", refused("the call is larger than 4194304 bytes") },
        { "foreign, over the size", "https://evil.test", with_payload("plugin:pruebas|eco", std::string(page_call_max_size, '[')),
            refused("the call is larger than 4194304 bytes") },
        { "granted, at the size", "https://velka.example", at_limit,
            Json { { "ok", true }, { "json", std::string(page_call_max_size - at_limit_head.size() - 2, 'a') } } },
        // A second name decides nothing: the call was judged by the first.
        { "granted name, then another", "https://velka.example",
            R"({"cmd":"plugin:pruebas|eco","callback":1,"error":2,"cmd":"plugin:pruebas|falla"})", std::nullopt },
        { "granted, malformed", "https://velka.example", with_payload("plugin:pruebas|eco", "[1,}"), std::nullopt },
    };
    Fixture fixture;
    std::size_t answered = 0;
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        auto const dropped = fixture.caller.dropped.count(DropReason::NotACall);
        fixture.post_body(platform::testing::page_envelope(key, 9, test.origin, test.call));
        // Such a row must raise the drop count and leaves answered alone, so the next row waits
        // for the right number.
        if (!test.answer) {
            EXPECT_EQ(fixture.caller.dropped.count(DropReason::NotACall), dropped + 1);
            continue;
        }
        Json answer = fixture.answers->wait_for(++answered);
        EXPECT_EQ(answer["id"], 9);
        // The id has been checked by itself, and the expected answers in the table do not have
        // one.
        answer.erase("id");
        EXPECT_EQ(answer, *test.answer);
    }
    // Catches a second answer to one call, or an answer to one that was dropped.
    EXPECT_EQ(fixture.answers->size(), answered);
    // Of all the rows only the call at exactly the size limit gets as far as a handler.
    EXPECT_EQ(fixture.seen->commands, std::vector<std::string> { "plugin:pruebas|eco" });
}
