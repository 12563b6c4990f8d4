/*
 * Tests the update check, the update download and the HTTP client below them against local
 * servers, with signing keys and certificates made for the run. The suite setup writes the served
 * files once, and the tests share them, the servers and the keys through static members. Some
 * tests go through the updater from endpoint to manifest to record to verified bytes, others build
 * a record by hand to reach the download alone, and the rest call the client directly with a
 * collecting handler. What a URL serves depends on its path: prefixes such as /nolength or
 * /redirect change how the same file is delivered.
 */
#include "platform/http_client.h"
#include "update/download.h"
#include "update/check.h"

#include "tests/fixtures/update/tools.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace velka;
using namespace velka::update;
namespace fixture = velka::testing;

namespace {

// Keeps what a response brought.
struct Collected final : platform::HttpResponseHandler {
    std::optional<platform::HttpHead> head;
    std::string body;

    platform::BodyAction on_head(platform::HttpHead const& received) override
    {
        // A later head would replace this one, while body chunks below are appended. Nothing is
        // reset between requests, so a test that looks at the body needs a fresh object for each
        // request.
        head = received;
        return platform::BodyAction::Read;
    }
    Result<> on_body(std::span<std::uint8_t const> chunk) override
    {
        body.append(chunk.begin(), chunk.end());
        return {};
    }
};

// A real HTTPS server on loopback with a self-signed certificate for localhost, a second one
// whose certificate names another host, and update files signed by the real minisign tool.
class UpdateOverHttps : public ::testing::Test {
protected:
    // Runs once for the whole suite, and the order matters: the content must exist before it is
    // signed, the signature before the manifest that embeds it, and the server before the manifest
    // too, because the download URL comes from the running server.
    static void SetUpTestSuite()
    {
        s_directory = std::make_unique<fixture::TemporaryDirectory>();
        auto const& dir = s_directory->path();
        std::filesystem::create_directories(dir / "www");
        std::filesystem::create_directories(dir / "other");
        s_localhost = fixture::make_certificate(dir, "localhost");
        s_other_host = fixture::make_certificate(dir, "other.example");
        s_key = std::make_unique<fixture::MinisignKey>(dir, "release");

        // The fixed seed gives the same content in each run, so a failure can be repeated.
        std::mt19937 random(7);
        // Larger than the download buffer's first reservation, so that the buffer grows.
        std::string content(9 * 1024 * 1024 + 17, '\0');
        for (auto& c : content)
            c = static_cast<char>(random());
        // Copied before the tampering below, so that it stays equal to the bytes in update.bin,
        // 9437201 of them.
        s_content = content;
        fixture::write_file(dir / "www/update.bin", content);
        // This signature's comment names no version, unlike the next one, whose version:1.3.0
        // field is what the download compares with the record's version.
        s_legacy_signature = fixture::base64(s_key->sign(dir / "www/update.bin", "legacy", fixture::SignatureFormat::Legacy));
        s_signature = fixture::base64(s_key->sign(dir / "www/update.bin", "timestamp:1\tversion:1.3.0"));
        // Flips one bit of byte 1000 after signing. The length stays the same, so a size check
        // cannot tell the two files apart and the signature has to.
        content[1000] ^= 0x40;
        fixture::write_file(dir / "www/tampered.bin", content);
        fixture::write_file(dir / "www/not-json.json", "<html>no</html>");

        s_server = std::make_unique<fixture::HttpsServer>(s_localhost, dir / "www");
        s_other_server = std::make_unique<fixture::HttpsServer>(s_other_host, dir / "other");
        fixture::write_file(dir / "www/latest.json",
            R"({"version": "1.3.0", "platforms": {"linux-x86_64": {"url": ")" + s_server->url("/update.bin")
                + R"(", "signature": ")" + s_signature + R"("}}})");
        // The second server offers the same manifest, so a check against it can fail because of
        // its certificate but not because of its content. The download URL inside still points to
        // the first server.
        fixture::write_file(dir / "other/latest.json", fixture::read_file(dir / "www/latest.json"));
        fixture::write_file(dir / "www/small.bin", std::string(432, 'x'));

        // The same manifest padded by its notes to exactly the largest manifest read, and one byte beyond.
        auto manifest = fixture::read_file(dir / "www/latest.json");
        auto notes = std::string(R"("notes": "", )");
        // The final size is the manifest plus the 13 characters of the notes field plus this
        // padding, which makes 1048576. The opening brace is written anew and dropped from the old
        // text, so it counts once.
        auto padding = std::string(maximum_manifest_size - manifest.size() - notes.size(), 'n');
        // Index 10 lies between the two quotes of the empty notes value, so the padding becomes
        // the value and the JSON stays valid.
        auto at_limit = "{" + notes.insert(10, padding) + manifest.substr(1);
        fixture::write_file(dir / "www/at-limit.json", at_limit);
        // The insertion changes at_limit itself, so the file at the limit has to be written first.
        // Index 20 falls inside the padding, which starts at index 11, and the extra byte
        // therefore leaves the JSON valid.
        fixture::write_file(dir / "www/over-limit.json", at_limit.insert(20, "n"));
    }

    // The servers go before the directory, because they serve files from inside it.
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_other_server.reset();
        s_key.reset();
        s_directory.reset();
    }

    // Describes an installation that the manifest applies to: 1.2.0 is older than the offered
    // 1.3.0, and the system and architecture together match the manifest's key linux-x86_64. The
    // version also shows up in the User-Agent that the first test looks for.
    static ProgramFacts facts()
    {
        ProgramFacts facts;
        facts.running_version = semver::Version::parse("1.2.0").value();
        facts.os_name = "linux";
        facts.arch = "x86_64";
        facts.product_name = "VELKA";
        facts.executable_path = "/usr/bin/velka";
        facts.trust_certificate = s_localhost.certificate;
        return facts;
    }

    // Strict settings with the suite's public key. Tests that need a laxer rule change one flag on
    // their own copy, so the shared default stays strict.
    static UpdaterSettings settings()
    {
        UpdaterSettings settings;
        settings.pubkey = minisign::PublicKey::decode(s_key->public_key_base64()).value();
        return settings;
    }

    // Builds a client that additionally trusts one certificate, for the host localhost. An empty
    // path, as in client({}), adds no certificate. A failed creation is not handled here, so tests
    // of that failure call create_http_client themselves.
    static std::unique_ptr<platform::HttpClient> client(std::filesystem::path const& trusted)
    {
        return platform::create_http_client({ .certificate = trusted, .host = "localhost" }).value();
    }

    // Creates an updater for the given endpoints and runs one check. An error from creation or
    // from the check comes back the same way, so an endpoint may be refused at either step. A
    // success holding no record means that there is no update.
    static Result<std::optional<UpdateRecord>> check(std::vector<std::string> endpoints, platform::HttpClient& http,
        UpdaterSettings const& base = settings())
    {
        auto updater = TRY(Updater::create(base, facts(), std::move(endpoints)));
        return updater.check(http);
    }

    // Builds the record that a check would yield, without running one. The signature is that of
    // update.bin whatever file is named, so verification succeeds just for paths that deliver
    // those same bytes, such as /nolength/update.bin.
    static UpdateRecord record_for(std::string const& file, std::string const& version = "1.3.0")
    {
        UpdateRecord record;
        record.version = version;
        record.download_url = s_server->url(file);
        record.signature = s_signature;
        record.settings = settings();
        record.request.user_agent = "velka-desktop/1.2.0";
        return record;
    }

    static Result<> fetch(platform::HttpClient& http, std::string const& url, Collected& collected,
        std::vector<platform::HttpHeader> headers = {})
    {
        platform::HttpRequest request;
        request.url = url;
        request.headers = std::move(headers);
        request.user_agent = "velka-test/1";
        return http.get(request, collected);
    }

    static std::vector<std::uint8_t> expected_bytes() { return { s_content.begin(), s_content.end() }; }

    // The tests' own copy of the manifest limit. BoundsTheManifest also spells the number out in
    // its expected message, so both have to follow if the limit changes.
    static constexpr std::size_t maximum_manifest_size = std::size_t(1) << 20;

    // Held by pointers so that the setup can create these objects and the teardown can destroy
    // them in a chosen order, instead of leaving that to program exit.
    static inline std::unique_ptr<fixture::TemporaryDirectory> s_directory;
    static inline fixture::Certificate s_localhost;
    static inline fixture::Certificate s_other_host;
    static inline std::unique_ptr<fixture::MinisignKey> s_key;
    static inline std::unique_ptr<fixture::HttpsServer> s_server;
    static inline std::unique_ptr<fixture::HttpsServer> s_other_server;
    static inline std::string s_content;
    static inline std::string s_signature;
    static inline std::string s_legacy_signature;
};

}

// Follows the full path: the first endpoint answers 404, the check moves on to the second, and the
// record it returns is downloaded and verified.
TEST_F(UpdateOverHttps, ChecksAndDownloadsAVerifiedUpdate)
{
    auto http = client(s_localhost.certificate);
    auto result = check({ s_server->url("/status/404"), s_server->url("/latest.json") }, *http);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_TRUE(result->has_value());
    auto const& record = **result;
    EXPECT_EQ(record.download_url, s_server->url("/update.bin"));

    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    int completions = 0;
    auto bytes = download_update(
        record, *http,
        [&](std::size_t length, std::optional<std::uint64_t> announced) {
            // Progress must not be reported after completion. The chunk lengths are summed and
            // compared with the content size below, so a chunk reported twice or left out would
            // show.
            EXPECT_EQ(completions, 0);
            received += length;
            total = announced;
        },
        [&] { ++completions; });
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(*bytes, expected_bytes());
    EXPECT_EQ(received, s_content.size());
    EXPECT_EQ(total, s_content.size());
    EXPECT_EQ(completions, 1);

    auto log = s_server->request_log();
    EXPECT_NE(log.find(R"("User-Agent": "velka-desktop/1.2.0")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("Accept": "application/json")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("Accept": "application/octet-stream")"), std::string::npos) << log;
}

// The second endpoint in the first three checks would offer an update, which shows when an answer
// is final: a 204 ends the check with no update, also after a redirect, and a body that is not
// JSON ends it with an error. Error statuses move on to the next endpoint, and the general message
// appears once none is left.
TEST_F(UpdateOverHttps, AnswersWithoutAManifest)
{
    auto http = client(s_localhost.certificate);
    auto no_content = check({ s_server->url("/status/204"), s_server->url("/latest.json") }, *http);
    ASSERT_TRUE(no_content.has_value()) << no_content.error().message;
    EXPECT_FALSE(no_content->has_value());

    auto not_json = check({ s_server->url("/not-json.json"), s_server->url("/latest.json") }, *http);
    ASSERT_FALSE(not_json.has_value());
    EXPECT_EQ(not_json.error().message, "the response body is not JSON");

    auto redirected = check({ s_server->url("/redirect/status/204"), s_server->url("/latest.json") }, *http);
    ASSERT_TRUE(redirected.has_value()) << redirected.error().message;
    EXPECT_FALSE(redirected->has_value());

    auto nothing = check({ s_server->url("/status/404"), s_server->url("/status/500") }, *http);
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().message, "Could not fetch a valid release JSON from the remote");
}

// Without an announced length the progress callback gets no total, yet the bytes must still be
// complete and verified. The empty callbacks in the later calls show that both are optional.
TEST_F(UpdateOverHttps, DownloadsWithoutContentLength)
{
    auto http = client(s_localhost.certificate);
    std::uint64_t received = 0;
    bool any_total = false;
    auto bytes = download_update(
        record_for("/nolength/update.bin"), *http,
        [&](std::size_t length, std::optional<std::uint64_t> total) {
            received += length;
            any_total = any_total || total.has_value();
        },
        {});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(*bytes, expected_bytes());
    EXPECT_EQ(received, s_content.size());
    EXPECT_FALSE(any_total);

    auto moved = download_update(record_for("/redirect/update.bin"), *http, {}, {});
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    EXPECT_EQ(*moved, expected_bytes());

    auto legacy = record_for("/nolength/update.bin");
    // The older signature format is accepted, and so is a signed comment that carries no version.
    legacy.signature = s_legacy_signature;
    auto legacy_bytes = download_update(legacy, *http, {}, {});
    ASSERT_TRUE(legacy_bytes.has_value()) << legacy_bytes.error().message;
    EXPECT_EQ(*legacy_bytes, expected_bytes());
}

TEST_F(UpdateOverHttps, RefusesBadDownloads)
{
    auto http = client(s_localhost.certificate);
    // Shared by two downloads: it stays 0 after the 404, so the 1 checked later comes from the
    // tampered file alone.
    int completions = 0;
    auto missing = download_update(record_for("/status/404"), *http, {}, [&] { ++completions; });
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "Download request failed with status: 404 Not Found");
    EXPECT_EQ(completions, 0);
    auto server_error = download_update(record_for("/status/503"), *http, {}, {});
    EXPECT_EQ(server_error.error().message, "Download request failed with status: 503 Service Unavailable");

    EXPECT_FALSE(download_update(record_for("/tampered.bin"), *http, {}, [&] { ++completions; }).has_value());
    // Completion is reported once the body has arrived, before the signature is judged. A caller
    // must therefore wait for the result and not take the callback as proof of a good update.
    EXPECT_EQ(completions, 1);

    // The bytes and the signature match here. Just the record's version, 1.3.1, differs from the
    // signed 1.3.0, so a genuine older file cannot be passed off as a newer release.
    auto other_version = download_update(record_for("/update.bin", "1.3.1"), *http, {}, {});
    ASSERT_FALSE(other_version.has_value());
    EXPECT_TRUE(other_version.error().message.starts_with("The update was signed for version 1.3.0 but"));

    auto unreachable = record_for("/update.bin");
    unreachable.download_url = "https://127.0.0.1:1/update.bin";
    EXPECT_FALSE(download_update(unreachable, *http, {}, {}).has_value());
}

TEST_F(UpdateOverHttps, EnforcesCertificates)
{
    auto trusting_localhost = client(s_localhost.certificate);
    auto trusting_other = client(s_other_host.certificate);
    auto trusting_nothing = client({});
    // Addresses the second server as localhost although its certificate names other.example, which
    // gives the name mismatch.
    auto other_endpoint = "https://localhost:" + std::to_string(s_other_server->port()) + "/latest.json";

    // Trusted certificate, but issued for another host name.
    EXPECT_FALSE(check({ other_endpoint }, *trusting_other).has_value());
    auto lax_names = settings();
    // Relaxes the host name check alone, which is enough because this client already trusts the
    // certificate.
    lax_names.dangerous_accept_invalid_hostnames = true;
    auto accepted = check({ other_endpoint }, *trusting_other, lax_names);
    EXPECT_TRUE(accepted.has_value()) << accepted.error().message;

    // A self-signed certificate that nothing trusts.
    EXPECT_FALSE(check({ s_server->url("/latest.json") }, *trusting_nothing).has_value());
    auto lax_certs = settings();
    lax_certs.dangerous_accept_invalid_certs = true;
    auto lax = check({ s_server->url("/latest.json") }, *trusting_nothing, lax_certs);
    EXPECT_TRUE(lax.has_value()) << lax.error().message;

    // The extra certificate is added to the system's roots, not put in their place.
    EXPECT_FALSE(check({ s_server->url("/latest.json") }, *trusting_other).has_value());

    // Plain http is refused before anything is sent.
    auto http_endpoint = "http://localhost:" + std::to_string(s_server->port()) + "/latest.json";
    EXPECT_FALSE(check({ http_endpoint }, *trusting_localhost).has_value());

    // A certificate file that cannot be found makes creation fail, instead of giving a client that
    // silently lacks the extra trust.
    EXPECT_FALSE(platform::create_http_client({ .certificate = s_directory->path() / "missing.pem", .host = "localhost" }).has_value());
}

TEST_F(UpdateOverHttps, BoundsTheManifest)
{
    auto http = client(s_localhost.certificate);
    // Guards the padding arithmetic of the setup. Were the file a byte shorter or longer, the
    // cases below would no longer test the boundary.
    ASSERT_EQ(std::filesystem::file_size(s_directory->path() / "www/at-limit.json"), maximum_manifest_size);
    struct ManifestCase {
        char const* path;
        bool read;
    };
    // Each size is served with and without an announced length, so the limit has to hold for the
    // bytes counted as well as for the length in the head.
    for (auto const& c : { ManifestCase { "/at-limit.json", true }, ManifestCase { "/nolength/at-limit.json", true },
             ManifestCase { "/over-limit.json", false }, ManifestCase { "/nolength/over-limit.json", false } }) {
        // The second endpoint would succeed, so the expected error also shows that an oversized
        // manifest ends the check instead of moving on.
        auto result = check({ s_server->url(c.path), s_server->url("/latest.json") }, *http);
        ASSERT_EQ(result.has_value(), c.read) << c.path;
        if (c.read) {
            EXPECT_TRUE(result->has_value()) << c.path;
        } else {
            EXPECT_TRUE(result.error().message.ends_with("could not be read: the update manifest is larger than 1048576 bytes"))
                << c.path << ": " << result.error().message;
        }
    }
}

TEST_F(UpdateOverHttps, RefusesARedirectThatLeavesHttps)
{
    auto http = client(s_localhost.certificate);
    // Counts the logged requests for exactly /latest.json. The quote before the slash keeps
    // /to-http/latest.json from matching. The server is shared by the suite, so the count is
    // compared with an earlier one and not with zero.
    auto plain_requests = [] {
        auto log = s_server->request_log();
        std::size_t count = 0;
        for (auto at = log.find(R"("path": "/latest.json")"); at != std::string::npos; at = log.find(R"("path": "/latest.json")", at + 1))
            ++count;
        return count;
    };
    auto before = plain_requests();
    EXPECT_FALSE(check({ s_server->url("/to-http/latest.json") }, *http).has_value());
    EXPECT_EQ(plain_requests(), before) << "the plain-http address was requested";

    auto insecure = settings();
    // With this flag the same redirect is followed and yields an update, which shows that the
    // refusal above came from the rule and not from an unreachable address.
    insecure.dangerous_insecure_transport_protocol = true;
    auto allowed = check({ s_server->url("/to-http/latest.json") }, *http, insecure);
    ASSERT_TRUE(allowed.has_value()) << allowed.error().message;
    EXPECT_TRUE(allowed->has_value());
}

TEST_F(UpdateOverHttps, BoundsTheDownload)
{
    auto http = client(s_localhost.certificate);
    auto const size = s_content.size();
    struct DownloadCase {
        std::string path;
        std::uint64_t maximum_size;
        std::string refusal;
    };
    // The first case announces 4294967296 bytes for a file of 432 and must be refused on the
    // announcement. That number is 2 to the power of 32 and would become 0 in a 32-bit variable.
    // The others put the limit one byte below the real size and exactly on it. Without an
    // announced length the message has no announced part, because the excess is noticed while
    // reading.
    std::vector<DownloadCase> const cases {
        { "/length/4294967296/small.bin", install::maximum_update_size,
            "The update file is larger than 536870912 bytes (announced: 4294967296 bytes)" },
        { "/update.bin", size - 1, "The update file is larger than " + std::to_string(size - 1) + " bytes (announced: " + std::to_string(size) + " bytes)" },
        { "/nolength/update.bin", size - 1, "The update file is larger than " + std::to_string(size - 1) + " bytes" },
        { "/update.bin", size, "" },
        { "/nolength/update.bin", size, "" },
    };
    for (auto const& c : cases) {
        auto bytes = download_update(record_for(c.path), *http, {}, {}, c.maximum_size);
        if (c.refusal.empty()) {
            ASSERT_TRUE(bytes.has_value()) << c.path << ": " << bytes.error().message;
            EXPECT_EQ(*bytes, expected_bytes()) << c.path;
        } else {
            ASSERT_FALSE(bytes.has_value()) << c.path;
            EXPECT_EQ(bytes.error().message, c.refusal) << c.path;
        }
    }
    // An announced length that is true is reached without room to spare.
    auto announced = download_update(record_for("/update.bin"), *http, {}, {});
    ASSERT_TRUE(announced.has_value()) << announced.error().message;
    // Growing the buffer in steps would usually leave spare capacity, so equality shows that the
    // announced length was reserved.
    EXPECT_EQ(announced->capacity(), size);
}

TEST_F(UpdateOverHttps, HonoursTheTimeOutAndTheProxy)
{
    fixture::SilentListener listener;
    auto http = client(s_localhost.certificate);
    auto silent = record_for("/update.bin");
    silent.download_url = "https://127.0.0.1:" + std::to_string(listener.port()) + "/update.bin";
    silent.request.timeout = std::chrono::milliseconds(300);
    auto timed_out = download_update(silent, *http, {}, {});
    ASSERT_FALSE(timed_out.has_value());
    EXPECT_TRUE(timed_out.error().message.ends_with("the request timed out")) << timed_out.error().message;

    auto through_proxy = record_for("/update.bin");
    // The download URL itself works in other tests, so a failure here means that the request went
    // to the proxy address, where no proxy is expected to listen.
    through_proxy.request.proxy = "http://127.0.0.1:1";
    EXPECT_FALSE(download_update(through_proxy, *http, {}, {}).has_value()) << "the proxy was not used";
}

// However long a transfer may take, one that brings too little in a window of its stall rule ends:
// a body that trickles, and a server that never answers; one that keeps pace completes.
TEST_F(UpdateOverHttps, EndsATransferThatStalls)
{
    fixture::SilentListener listener;
    auto http = client(s_localhost.certificate);
    platform::StallRule const rule { std::chrono::seconds(1), 64 };
    struct Case {
        std::string url;
        // The body expected from a transfer that keeps pace, or nothing where the transfer must
        // stall.
        std::optional<std::string> body;
    };
    Case const cases[] = {
        // 10 bytes in each window of a second, against a minimum of 64.
        { s_server->url("/trickle/100/40"), std::nullopt },
        { "https://127.0.0.1:" + std::to_string(listener.port()) + "/small.bin", std::nullopt },
        // Some 400 bytes in each window, for over two in all: longer than a window, not stalled.
        { s_server->url("/trickle/2/1000"), std::string(1000, 'x') },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.url);
        platform::HttpRequest request;
        request.url = test.url;
        // The request is built here because the fetch helper does not set a stall rule.
        request.stall = rule;
        Collected collected;
        auto fetched = http->get(request, collected);
        if (!test.body) {
            ASSERT_FALSE(fetched.has_value());
            EXPECT_EQ(fetched.error().message, "the transfer stalled");
            continue;
        }
        ASSERT_TRUE(fetched.has_value()) << fetched.error().message;
        EXPECT_EQ(collected.body, *test.body);
    }

    // The updater's requests carry the rule: minutes by default, with no limit on the length.
    EXPECT_EQ(RequestOptions {}.stall.window, std::chrono::minutes(2));
    EXPECT_FALSE(RequestOptions {}.timeout.has_value());
    // The signature does not belong to this body, but the stall ends the download before that
    // could matter. The client's message comes back behind the download's own prefix.
    auto record = record_for("/trickle/100/40");
    record.request.stall = rule;
    auto downloaded = download_update(record, *http, {}, {});
    ASSERT_FALSE(downloaded.has_value());
    EXPECT_EQ(downloaded.error().message, "Download request failed: the transfer stalled");
}

TEST_F(UpdateOverHttps, ClientReportsTheResponse)
{
    auto http = client(s_localhost.certificate);
    Collected small;
    auto fetched = fetch(*http, s_server->url("/redirect/small.bin"), small, { { "X-Velka-Probe", "one two" } });
    ASSERT_TRUE(fetched.has_value()) << fetched.error().message;
    ASSERT_TRUE(small.head.has_value());
    // The head carries the address reached after the redirect, not the one requested.
    EXPECT_EQ(small.head->url, s_server->url("/small.bin"));
    EXPECT_EQ(small.head->status, 200u);
    EXPECT_EQ(small.head->reason, "OK");
    EXPECT_EQ(platform::find_header(small.head->headers, "content-type"), "application/octet-stream");
    EXPECT_EQ(platform::find_header(small.head->headers, "Content-Length"), "432");
    EXPECT_EQ(small.body, std::string(432, 'x'));
    auto log = s_server->request_log();
    EXPECT_NE(log.find(R"("X-Velka-Probe": "one two")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("User-Agent": "velka-test/1")"), std::string::npos) << log;

    struct StatusCase {
        char const* path;
        unsigned status;
        char const* reason;
    };
    // For the client an error status is still a successful exchange, reported through the head.
    // Turning it into an error is left to callers, as download_update does for 404 and 503.
    for (auto const& c : { StatusCase { "/status/404", 404, "Not Found" }, StatusCase { "/status/204", 204, "No Content" },
             StatusCase { "/status/418", 418, "I'm a Teapot" } }) {
        Collected answer;
        ASSERT_TRUE(fetch(*http, s_server->url(c.path), answer).has_value()) << c.path;
        EXPECT_EQ(answer.head->status, c.status) << c.path;
        EXPECT_EQ(answer.head->reason, c.reason) << c.path;
        EXPECT_EQ(answer.body, "") << c.path;
    }

    // The body ends before the length its head announced: the head came, the transfer failed.
    Collected short_body;
    // The file has 432 bytes and the head promises 1000. A handler may thus have received a head,
    // and part of a body, from a request that fails in the end, so the result has to be checked
    // before either is used.
    EXPECT_FALSE(fetch(*http, s_server->url("/length/1000/small.bin"), short_body).has_value());
    ASSERT_TRUE(short_body.head.has_value());
    EXPECT_EQ(short_body.head->status, 200u);
}

TEST_F(UpdateOverHttps, ClientBoundsRedirects)
{
    // The limit is ten redirects: /hops/9 still arrives at the file, while /hops/10 needs one more
    // than allowed.
    auto http = client(s_localhost.certificate);
    Collected ten;
    auto followed = fetch(*http, s_server->url("/hops/9/small.bin"), ten);
    ASSERT_TRUE(followed.has_value()) << followed.error().message;
    EXPECT_EQ(ten.head->url, s_server->url("/small.bin"));

    Collected eleven;
    auto looped = fetch(*http, s_server->url("/hops/10/small.bin"), eleven);
    ASSERT_FALSE(looped.has_value());
    EXPECT_EQ(looped.error().message, "more than 10 redirects from " + s_server->url("/hops/10/small.bin"));
    // The handler saw no head, so redirect answers are not passed on to it.
    EXPECT_FALSE(eleven.head.has_value());

    Collected ftp;
    auto left = fetch(*http, s_server->url("/to-ftp/small.bin"), ftp);
    ASSERT_FALSE(left.has_value());
    EXPECT_EQ(left.error().message, "the redirect to ftp://localhost/small.bin uses a scheme that this request does not follow");
    // The scheme is refused for a direct request as well as for a redirect. Both use the same
    // collector, so the check below covers the two.
    EXPECT_FALSE(fetch(*http, "ftp://localhost/small.bin", ftp).has_value());
    EXPECT_FALSE(ftp.head.has_value());
}

TEST_F(UpdateOverHttps, ClientTrustsTheCertificateForItsHostOnly)
{
    auto by_address = "https://127.0.0.1:" + std::to_string(s_server->port()) + "/small.bin";
    // The same certificate served under another name of the same server.
    Collected other_name;
    EXPECT_FALSE(fetch(*client(s_localhost.certificate), by_address, other_name).has_value());
    // Trusted for that name, the certificate still has to be issued for it.
    auto for_address = platform::create_http_client({ .certificate = s_localhost.certificate, .host = "127.0.0.1" }).value();
    // Two conditions have to hold together: the request's host must be the one the certificate is
    // trusted for, and the certificate must name that host. The first client fails the former,
    // this one the latter.
    EXPECT_FALSE(fetch(*for_address, by_address, other_name).has_value());
    EXPECT_FALSE(other_name.head.has_value());

    // Each request checks its connection again: a refusal after an accepted request, and an
    // acceptance after a refusal.
    auto trusting_localhost = client(s_localhost.certificate);
    auto trusting_other = client(s_other_host.certificate);
    // Both clients talk to the same server in turn. The second round repeats each request after
    // the other client's opposite outcome, so a verdict remembered from an earlier connection
    // would show up as a failure.
    for (int round = 0; round < 2; ++round) {
        Collected accepted;
        EXPECT_TRUE(fetch(*trusting_localhost, s_server->url("/small.bin"), accepted).has_value()) << round;
        Collected refused;
        EXPECT_FALSE(fetch(*trusting_other, s_server->url("/small.bin"), refused).has_value()) << round;
        EXPECT_FALSE(refused.head.has_value()) << round;
    }
}
