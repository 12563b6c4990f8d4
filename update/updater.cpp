#include "update/updater.h"

#include "update/endpoint_template.h"
#include "update/manifest.h"
#include "update/platform_keys.h"
#include "update/updater_settings.h"

namespace velka::update {

namespace {

std::vector<platform::HttpHeader> with_accept(std::vector<platform::HttpHeader> headers, char const* accept)
{
    if (!platform::find_header(headers, "Accept"))
        headers.push_back({ "Accept", accept });
    return headers;
}

platform::HttpRequest make_request(std::string url, std::vector<platform::HttpHeader> headers, RequestOptions const& options,
    UpdaterSettings const& settings)
{
    platform::HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.user_agent = options.user_agent;
    request.certificates = settings.dangerous_accept_invalid_certs ? platform::CertificateCheck::AcceptInvalid : platform::CertificateCheck::Verify;
    request.hostnames = settings.dangerous_accept_invalid_hostnames ? platform::HostnameCheck::AcceptInvalid : platform::HostnameCheck::Verify;
    request.timeout = options.timeout;
    request.proxy = options.proxy;
    return request;
}

// A manifest is a few kilobytes however many platforms it lists, and its body is held whole
// before it is read: a body beyond this is no manifest, and reading it stops there.
std::size_t const maximum_manifest_size = std::size_t(1) << 20;

// The endpoints had to use https; a redirect may not take the manifest off it.
Result<> check_redirect(std::string const& endpoint, std::string const& final_url, UpdaterSettings const& settings)
{
    if (settings.dangerous_insecure_transport_protocol)
        return {};
    // A final address that does not parse is refused just like one with another scheme.
    auto final = parse_url(final_url);
    if (!final || final->scheme != "https")
        return failure("The update endpoint " + endpoint + " was redirected to " + final_url + ", which does not use https");
    return {};
}

// Keeps the head and, for a 2xx answer, the body of a manifest response.
class ManifestResponse final : public platform::HttpResponseHandler {
public:
    platform::BodyAction on_head(platform::HttpHead const& head) override
    {
        m_has_head = true;
        m_url = head.url;
        m_status = head.status;
        return is_success() ? platform::BodyAction::Read : platform::BodyAction::Skip;
    }

    Result<> on_body(std::span<std::uint8_t const> chunk) override
    {
        // Compared with the room left, so that no sum can overflow; the held body never exceeds
        // the limit, so the difference cannot wrap either. With 1,048,000 bytes held, a chunk of
        // 576 still fits and one of 577 fails.
        if (chunk.size() > maximum_manifest_size - m_body.size())
            return failure("the update manifest is larger than " + std::to_string(maximum_manifest_size) + " bytes");
        m_body.append(reinterpret_cast<char const*>(chunk.data()), chunk.size());
        return {};
    }

    bool has_head() const { return m_has_head; }
    std::string const& url() const { return m_url; }
    unsigned status() const { return m_status; }
    bool is_success() const { return m_status >= 200 && m_status < 300; }
    std::string const& body() const { return m_body; }

private:
    bool m_has_head { false };
    std::string m_url;
    unsigned m_status { 0 };
    std::string m_body;
};

}

std::string product_token(ProgramFacts const& facts) { return "velka-desktop/" + facts.running_version.to_string(); }

Updater::Updater(UpdaterSettings settings, ProgramFacts facts, std::vector<std::string> endpoints, RequestOptions options)
    : m_settings(std::move(settings))
    , m_facts(std::move(facts))
    , m_endpoints(std::move(endpoints))
    , m_options(std::move(options))
{
}

Result<Updater> Updater::create(UpdaterSettings settings, ProgramFacts facts,
    std::optional<std::vector<std::string>> replacement_endpoints, RequestOptions options)
{
    // A replacement list that is given but empty does not fall back to the configured one; it
    // fails just below. This is a reference into a parameter, so settings may be moved only after
    // the loop.
    auto const& configured = replacement_endpoints ? *replacement_endpoints : settings.endpoints;
    if (configured.empty())
        return failure("The updater has no endpoint");
    std::vector<std::string> endpoints;
    for (auto const& endpoint : configured)
        endpoints.push_back(TRY(check_endpoint(endpoint, settings)));
    if (!facts.executable_path)
        return failure("The path of the running executable is unknown");
    // Filled in before facts is moved away, and only when empty: running version 1.4.0 gives
    // "velka-desktop/1.4.0".
    if (options.user_agent.empty())
        options.user_agent = product_token(facts);
    return Updater(std::move(settings), std::move(facts), std::move(endpoints), std::move(options));
}

bool Updater::is_update(semver::Version const& announced) const
{
    // With downgrades allowed any difference counts: for a running 1.4.0, an announced 1.3.0 is an
    // update here but not by the comparison below. An equal version is an update in neither case.
    if (m_settings.allow_downgrades)
        return announced != m_facts.running_version;
    return announced > m_facts.running_version;
}

Result<std::optional<UpdateRecord>> Updater::check(platform::HttpClient& client) const
{
    auto headers = with_accept(m_options.headers, "application/json");
    TemplateValues values {
        m_facts.running_version.to_string(),
        m_facts.os_name,
        m_facts.arch,
        m_facts.package_kind ? std::string(install::installer_kind_name(*m_facts.package_kind)) : "unknown",
    };

    std::optional<Error> remembered;
    std::optional<Manifest> manifest;
    for (auto const& endpoint : m_endpoints) {
        auto url = TRY(parse_url(apply_endpoint_template(endpoint, values)));
        auto request = make_request(url.text, headers, m_options, m_settings);
        if (!m_settings.dangerous_insecure_transport_protocol)
            request.redirects = platform::RedirectSchemes::HttpsOnly;
        ManifestResponse response;
        auto sent = client.get(request, response);
        if (!response.has_head()) {
            remembered = sent ? Error { "No response from " + url.text } : sent.error();
            continue;
        }
        if (auto redirect = check_redirect(url.text, response.url(), m_settings); !redirect) {
            remembered = redirect.error();
            continue;
        }
        if (response.status() == 204)
            return std::optional<UpdateRecord> {};
        if (!response.is_success())
            continue;
        if (!sent)
            return failure("The update manifest from " + url.text + " could not be read: " + sent.error().message);
        auto document = TRY(parse_manifest_document(response.body()));
        auto read = read_manifest(document);
        if (!read) {
            remembered = read.error();
            continue;
        }
        remembered.reset();
        manifest = std::move(*read);
        break;
    }
    if (remembered)
        return failure(*remembered);
    if (!manifest)
        return failure("Could not fetch a valid release JSON from the remote");

    if (!is_update(manifest->version))
        return std::optional<UpdateRecord> {};

    auto chosen = TRY(choose_platform_entry(*manifest, platform_keys(m_facts.os_name, m_facts.arch, m_facts.package_kind)));
    UpdateRecord record;
    record.running_version = m_facts.running_version.to_string();
    record.version = manifest->version.to_string();
    record.pub_date = manifest->pub_date;
    record.notes = manifest->notes;
    record.target = std::move(chosen.key);
    record.download_url = std::move(chosen.entry.url);
    record.signature = std::move(chosen.entry.signature);
    record.request = m_options;
    record.settings = m_settings;
    record.product_name = m_facts.product_name;
    record.arguments = m_facts.arguments;
    return std::optional<UpdateRecord> { std::move(record) };
}

platform::HttpRequest download_request(UpdateRecord const& record)
{
    return make_request(record.download_url, with_accept(record.request.headers, "application/octet-stream"),
        record.request, record.settings);
}

}
