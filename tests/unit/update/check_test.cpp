/*
 * Checks the updater's search for a new version against a fake HTTP client that holds one prepared
 * answer per address. Updater::create settles the endpoints and refuses unusable ones; check then
 * asks them in turn, reads the manifest and gives a record, no update or an error;
 * download_request turns the record into the request for the file. The tests look at the result
 * and also at the requests the client saw, since their number shows where the walk stopped. The
 * helpers at the top give a valid starting point, of which each test changes only what it is
 * about.
 */
#include "update/check.h"

#include "tests/unit/update/fake_http_client.h"

#include <gtest/gtest.h>

using namespace velka;
using namespace velka::update;
using velka::testing::FakeAnswer;
using velka::testing::FakeHttpClient;

namespace {

// The system, architecture and package kind together make "linux-x86_64-deb", the first platform
// entry looked for in a manifest. The local variable hides the function's own name inside the
// body.
ProgramFacts facts(char const* version = "1.2.0")
{
    ProgramFacts facts;
    facts.running_version = semver::Version::parse(version).value();
    facts.os_name = "linux";
    facts.arch = "x86_64";
    facts.package_kind = install::InstallerKind::Deb;
    facts.product_name = "VELKA";
    facts.arguments = { "--flag" };
    facts.executable_path = "/usr/bin/velka";
    return facts;
}

// The endpoints stay empty, so a test has to hand its own to Updater::create or set them here.
UpdaterSettings settings()
{
    UpdaterSettings settings;
    settings.pubkey.key_id = { 1, 2, 3, 4, 5, 6, 7, 8 };
    return settings;
}

// Holds a general entry and one for the package kind, with different addresses and signatures, so
// a test can tell which was picked: "SIG" means the more specific one. The version goes in as it
// is, with no escaping.
std::string manifest(char const* version)
{
    return std::string(R"({"version": ")") + version
        + R"(", "notes": "n", "pub_date": "2026-01-01T00:00:00Z", "platforms": {"linux-x86_64": {"url": "https://dl.example/generic.deb", "signature": "G"}, "linux-x86_64-deb": {"url": "https://dl.example/velka.deb", "signature": "SIG"}}})";
}

FakeAnswer ok(std::string body) { return { FakeAnswer::Kind::Response, 200, std::move(body), {} }; }
FakeAnswer status(unsigned code) { return { FakeAnswer::Kind::Response, code, "", {} }; }
// Only the final address changes; status and body stay those of the given answer. Wrapping
// status(204), for example, gives an empty answer that was reached through a redirect.
FakeAnswer redirected(std::string to, FakeAnswer answer)
{
    answer.redirected_to = std::move(to);
    return answer;
}

// Takes the value without a check, so it is only for settings and endpoints that create accepts.
// Tests of a refusal call create themselves.
Updater make_updater(std::vector<std::string> endpoints, UpdaterSettings const& base = settings(), char const* version = "1.2.0")
{
    return Updater::create(base, facts(version), std::move(endpoints)).value();
}

}

TEST(UpdaterCreate, NeedsHttpsEndpointsAndAnExecutable)
{
    // An empty replacement list and, on the next line, no list at all with none configured: both
    // leave nothing to ask.
    EXPECT_FALSE(Updater::create(settings(), facts(), std::vector<std::string> {}).has_value());
    EXPECT_FALSE(Updater::create(settings(), facts()).has_value());
    EXPECT_FALSE(Updater::create(settings(), facts(), std::vector<std::string> { "http://u.example/latest.json" }).has_value());
    // One unfit address is enough to refuse the list, even behind a good one.
    EXPECT_FALSE(Updater::create(settings(), facts(), std::vector<std::string> { "https://u.example/a", "ftp://u.example/b" }).has_value());
    auto insecure = settings();
    insecure.dangerous_insecure_transport_protocol = true;
    EXPECT_TRUE(Updater::create(insecure, facts(), std::vector<std::string> { "http://u.example/latest.json" }).has_value());

    auto without_path = facts();
    // Without the path of the running executable creation fails, although the endpoint is fine.
    without_path.executable_path.reset();
    EXPECT_FALSE(Updater::create(settings(), without_path, std::vector<std::string> { "https://u.example/a" }).has_value());

    // The replacement list wins over the configured one.
    auto configured = settings();
    configured.endpoints = { "https://configured.example/latest.json" };
    auto updater = Updater::create(configured, facts(), std::vector<std::string> { "https://task.example/latest.json" });
    EXPECT_EQ(updater->endpoints(), (std::vector<std::string> { "https://task.example/latest.json" }));
    // With no replacement list the configured endpoints are used.
    EXPECT_EQ(Updater::create(configured, facts())->endpoints(), configured.endpoints);
}

// Each case gives the answers of two endpoints, the outcome and the number of requests. One
// request means that the first answer settled the matter; two mean that the walk went on.
TEST(UpdaterCheck, WalksTheEndpointsAsTheirAnswersSay)
{
    std::string const a = "https://a.example/latest.json";
    std::string const b = "https://b.example/latest.json";
    std::string const valid = manifest("1.3.0");
    // Valid JSON, but without an address or signature for the file, so it fails as a manifest and
    // not as a body.
    std::string const invalid = R"({"version": "1.3.0"})";
    enum class Outcome {
        Update,
        NoUpdate,
        Failure,
    };
    struct Case {
        char const* name;
        FakeAnswer first;
        FakeAnswer second;
        Outcome outcome;
        // Empty where the outcome has no message or where its wording does not matter.
        char const* message;
        std::size_t requests;
    };
    // An error status, a missing connection, an unusable manifest and a redirect to http each send
    // the walk on to the next endpoint. A 204, a body that is not JSON and a broken body end it at
    // once. When no endpoint helps, an earlier specific error outlives a later 404: "invalid
    // manifest then 404" reports the missing field, while two 404s give the general message.
    Case const cases[] = {
        { "204 stops at once", status(204), ok(valid), Outcome::NoUpdate, "", 1 },
        { "404 then a valid manifest", status(404), ok(valid), Outcome::Update, "", 2 },
        { "500 then a valid manifest", status(500), ok(valid), Outcome::Update, "", 2 },
        { "no connection then a valid manifest", { FakeAnswer::Kind::NoConnection }, ok(valid), Outcome::Update, "", 2 },
        { "valid manifest first", ok(valid), status(404), Outcome::Update, "", 1 },
        { "invalid manifest then a valid one", ok(invalid), ok(valid), Outcome::Update, "", 2 },
        { "invalid manifest then 404", ok(invalid), status(404), Outcome::Failure,
            "the `url` field was not set on the updater response", 2 },
        { "no connection then 404", { FakeAnswer::Kind::NoConnection }, status(404), Outcome::Failure,
            "Could not connect to https://a.example/latest.json", 2 },
        { "404 twice", status(404), status(404), Outcome::Failure, "Could not fetch a valid release JSON from the remote", 2 },
        { "body not JSON", ok("<html>"), ok(valid), Outcome::Failure, "the response body is not JSON", 1 },
        { "body broken", { FakeAnswer::Kind::BrokenBody, 200, valid }, ok(valid), Outcome::Failure, "", 1 },
        { "201 is a success too", { FakeAnswer::Kind::Response, 201, valid }, status(404), Outcome::Update, "", 1 },
        { "redirected to another https address", redirected("https://c.example/latest.json", ok(valid)), status(404), Outcome::Update, "", 1 },
        { "redirected to http then a valid manifest", redirected("http://a.example/latest.json", ok(valid)), ok(valid), Outcome::Update,
            "", 2 },
        { "redirected to http then 404", redirected("http://a.example/latest.json", ok(valid)), status(404), Outcome::Failure,
            "The update endpoint https://a.example/latest.json was redirected to http://a.example/latest.json, which does not use https", 2 },
        { "redirected to http with no content", redirected("http://a.example/none", status(204)), ok(valid), Outcome::Update, "", 2 },
    };
    for (auto const& c : cases) {
        FakeHttpClient client;
        client.answer(a, c.first);
        // The second endpoint has an answer even in the cases that must not reach it, so going on
        // too far shows up as a wrong count.
        client.answer(b, c.second);
        auto result = make_updater({ a, b }).check(client);
        EXPECT_EQ(client.requests().size(), c.requests) << c.name;
        switch (c.outcome) {
        case Outcome::Update:
            // The streamed part is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value.
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message;
            // The outer value says that the check itself worked, the inner one whether there is an
            // update.
            EXPECT_TRUE(result->has_value()) << c.name;
            break;
        case Outcome::NoUpdate:
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message;
            EXPECT_FALSE(result->has_value()) << c.name;
            break;
        case Outcome::Failure:
            ASSERT_FALSE(result.has_value()) << c.name;
            if (*c.message) {
                EXPECT_EQ(result.error().message, c.message) << c.name;
            }
            break;
        }
    }
}

// Without allow_downgrades only a higher version is an update; with it a lower one is too, but an
// equal one never is. Parts compare as numbers, so 0.10.0 is above 0.2.1, and a leading v is
// accepted. A release stands above its own rc.1, and build metadata counts: 1.2.0+build.2 is newer
// than 1.2.0.
TEST(UpdaterCheck, ComparesVersions)
{
    struct Case {
        char const* running;
        char const* announced;
        bool allow_downgrades;
        bool update;
    };
    Case const cases[] = {
        { "1.2.0", "1.3.0", false, true },
        { "1.2.0", "1.2.0", false, false },
        { "1.2.0", "1.2.0", true, false },
        { "1.2.0", "1.2.0-rc.1", false, false },
        { "1.2.0", "1.2.0-rc.1", true, true },
        { "1.2.0", "1.1.9", false, false },
        { "1.2.0", "1.1.9", true, true },
        { "1.2.0-rc.1", "1.2.0", false, true },
        { "1.2.0", "1.2.0+build.2", false, true },
        { "1.2.0+build.2", "1.2.0+build.2", true, false },
        { "0.2.1", "v0.10.0", false, true },
    };
    std::string const endpoint = "https://a.example/latest.json";
    for (auto const& c : cases) {
        // A new client for each case, so no answer is left over from the one before.
        FakeHttpClient client;
        client.answer(endpoint, ok(manifest(c.announced)));
        auto base = settings();
        base.allow_downgrades = c.allow_downgrades;
        auto result = make_updater({ endpoint }, base, c.running).check(client);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(result->has_value(), c.update) << c.running << " -> " << c.announced;
    }
}

TEST(UpdaterCheck, BuildsTheRecordAndTheRequest)
{
    // The placeholders come in both spellings, plain braces and the percent-encoded %7B%7B and
    // %7D%7D. {{target}} becomes "linux", the arch "x86_64", the version "1.2.0" and the bundle
    // type "deb", which gives the address on the next line.
    std::string const endpoint = "https://a.example/{{target}}/%7B%7Barch%7D%7D/{{current_version}}/{{bundle_type}}.json";
    std::string const expanded = "https://a.example/linux/x86_64/1.2.0/deb.json";
    FakeHttpClient client;
    // The answer waits at the expanded address only. The leading v of the announced version is
    // gone in the record, which holds "1.3.0".
    client.answer(expanded, ok(manifest("v1.3.0")));
    auto base = settings();
    base.require_signed_version = true;
    auto result = make_updater({ endpoint }, base).check(client);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_TRUE(result->has_value());
    auto const& record = **result;
    EXPECT_EQ(record.running_version, "1.2.0");
    EXPECT_EQ(record.version, "1.3.0");
    // This is the name of the manifest entry that was used, not the plain "linux" that {{target}}
    // stands for in an address.
    EXPECT_EQ(record.target, "linux-x86_64-deb");
    EXPECT_EQ(record.download_url, "https://dl.example/velka.deb");
    EXPECT_EQ(record.signature, "SIG");
    EXPECT_EQ(record.notes, "n");
    EXPECT_TRUE(record.pub_date.has_value());
    // The record carries the settings along, so the later steps can work from it without the
    // updater.
    EXPECT_EQ(record.settings.pubkey.key_id, (minisign::KeyId { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_TRUE(record.settings.require_signed_version);
    EXPECT_EQ(record.relaunch, install::Relaunch::Yes);
    EXPECT_EQ(record.product_name, "VELKA");
    EXPECT_EQ(record.arguments, (std::vector<std::string> { "--flag" }));

    ASSERT_EQ(client.requests().size(), 1u);
    auto const& request = client.requests().front();
    EXPECT_EQ(request.user_agent, "velka-desktop/1.2.0");
    // The name is looked up in lower case here and as "Accept" further down; the case of a header
    // name makes no difference.
    EXPECT_EQ(platform::find_header(request.headers, "accept"), "application/json");
    EXPECT_EQ(request.certificates, platform::CertificateCheck::Verify);
    EXPECT_EQ(request.hostnames, platform::HostnameCheck::Verify);
    // The manifest request may follow redirects to https only, unlike the download below.
    EXPECT_EQ(request.redirects, platform::RedirectSchemes::HttpsOnly);

    auto download = download_request(record);
    // The file is checked by its signature, wherever it comes from.
    EXPECT_EQ(download.redirects, platform::RedirectSchemes::HttpOrHttps);
    EXPECT_EQ(download.url, "https://dl.example/velka.deb");
    EXPECT_EQ(platform::find_header(download.headers, "Accept"), "application/octet-stream");
    EXPECT_EQ(download.user_agent, "velka-desktop/1.2.0");
}

// The caller's header is in lower case on purpose: it must still count as an Accept header and
// keep the default out. A header count of 1 shows that no second one was added beside it.
TEST(UpdaterCheck, KeepsAnAcceptHeaderGivenByTheCaller)
{
    std::string const endpoint = "https://a.example/latest.json";
    FakeHttpClient client;
    client.answer(endpoint, ok(manifest("1.3.0")));
    RequestOptions options;
    options.headers = { { "accept", "text/plain" } };
    auto base = settings();
    // Each of the two flags loosens its own check in the request, certificates or host names; the
    // test before this one shows both strict by default.
    base.dangerous_accept_invalid_certs = true;
    base.dangerous_accept_invalid_hostnames = true;
    auto updater = Updater::create(base, facts(), std::vector<std::string> { endpoint }, options).value();
    auto record = updater.check(client);
    ASSERT_TRUE(record.has_value() && record->has_value());
    auto const& request = client.requests().front();
    EXPECT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(platform::find_header(request.headers, "Accept"), "text/plain");
    EXPECT_EQ(request.certificates, platform::CertificateCheck::AcceptInvalid);
    EXPECT_EQ(request.hostnames, platform::HostnameCheck::AcceptInvalid);
    // The download keeps the caller's header as well, so its own default of
    // application/octet-stream is not added.
    EXPECT_EQ(download_request(**record).headers.size(), 1u);
}

// The same redirect to http that moves the walk on in the table above is accepted here. The
// setting has to work in two places: in the redirects the request allows and in the check of the
// address finally reached.
TEST(UpdaterCheck, InsecureTransportAllowsARedirectToHttp)
{
    std::string const endpoint = "https://a.example/latest.json";
    FakeHttpClient client;
    client.answer(endpoint, redirected("http://a.example/latest.json", ok(manifest("1.3.0"))));
    auto insecure = settings();
    insecure.dangerous_insecure_transport_protocol = true;
    auto record = make_updater({ endpoint }, insecure).check(client);
    ASSERT_TRUE(record.has_value()) << record.error().message;
    EXPECT_TRUE(record->has_value());
    EXPECT_EQ(client.requests().front().redirects, platform::RedirectSchemes::HttpOrHttps);
}

// The manifest also has an address and signature at its top level, but they do not stand in for
// the missing platform entry once there is a list of platforms. The message names both entries
// looked for, the one with the package kind first.
TEST(UpdaterCheck, FailsWithoutAnEntryForThisPlatform)
{
    std::string const endpoint = "https://a.example/latest.json";
    FakeHttpClient client;
    client.answer(endpoint,
        ok(R"({"version": "1.3.0", "url": "https://dl.example/flat", "signature": "S", "platforms": {"windows-x86_64": {"url": "https://dl.example/w", "signature": "W"}}})"));
    auto result = make_updater({ endpoint }).check(client);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find("`linux-x86_64-deb`, `linux-x86_64`"), std::string::npos);

    // An older announced version is no update before any entry is looked for.
    client.answer(endpoint, ok(R"({"version": "1.0.0", "platforms": {}})"));
    auto older = make_updater({ endpoint }).check(client);
    ASSERT_TRUE(older.has_value());
    EXPECT_FALSE(older->has_value());
}
