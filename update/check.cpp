/*
 * Turns an update server's answer into a decision whether to update, and builds the requests for
 * both the manifest and the update file. Updater::create checks the settings once. check() then
 * walks the endpoints, fills in each address template, fetches the body through a ManifestResponse
 * and parses it in two steps, first to a JSON document and then to a Manifest. If the announced
 * version qualifies, the entry for this platform is copied into an UpdateRecord together with the
 * request options and settings. download_request later builds its request from that record alone,
 * so the download runs under the same client settings as the check.
 */
#include "update/check.h"
#include "update/updater_settings.h"

namespace velka::update {

namespace {

using Json = nlohmann::json;

// A manifest nests three levels (the manifest, `platforms`, an entry); the members it ignores
// may nest further. Copying, comparing and freeing a document recurse once per level, so depth
// beyond this from the update server is refused before the document is built.
std::size_t const document_nesting_limit = 32;

// The manifest's fields wherever the form put them; null stands for a field not given.
struct Fields {
    // These point into the JSON document and own nothing, so the document must outlive them;
    // read_manifest copies every value out before it returns.
    Json const* version { nullptr };
    Json const* notes { nullptr };
    Json const* pub_date { nullptr };
    Json const* platforms { nullptr };
    Json const* url { nullptr };
    Json const* signature { nullptr };
};

// Treats a member that is present but null like an absent one, so `"notes": null` passes where a
// number would be refused. The object must really be a JSON object; the callers check that first.
Json const* member(Json const& object, char const* key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

Result<Fields> find_fields(Json const& value)
{
    Fields fields;
    if (value.is_object()) {
        fields.version = member(value, "version");
        // `name` is an alternative spelling of `version`. Because member() hides nulls, a null
        // `version` beside a real `name` is accepted, and only two real values clash.
        if (auto const* name = member(value, "name")) {
            if (fields.version)
                return failure("the update manifest gives both `version` and `name`");
            fields.version = name;
        }
        fields.notes = member(value, "notes");
        fields.pub_date = member(value, "pub_date");
        fields.platforms = member(value, "platforms");
        fields.url = member(value, "url");
        fields.signature = member(value, "signature");
        return fields;
    }
    // In the list form the position alone decides the meaning, so exactly six elements are needed,
    // with null holding the place of a field not given. A list of five is refused even if only the
    // last field is left out.
    if (value.is_array() && value.size() == 6) {
        Json const* elements[6];
        for (std::size_t i = 0; i < 6; ++i)
            elements[i] = value[i].is_null() ? nullptr : &value[i];
        return Fields { elements[0], elements[1], elements[2], elements[3], elements[4], elements[5] };
    }
    return failure("the update manifest must be an object or a list of six elements");
}

Result<std::string> read_text(Json const& value, char const* field)
{
    if (!value.is_string())
        return failure(std::string("invalid value for `") + field + "`: expected a text");
    return value.get<std::string>();
}

Result<semver::Version> read_version(Json const& value)
{
    auto text = TRY(read_text(value, "version"));
    // Skips every leading "v", so "v1.2.3" is parsed as "1.2.3". For an empty text or one made
    // only of "v", find_first_not_of gives npos; std::min turns that into the text's size, since
    // substr would throw for a start beyond the end. The parser then gets an empty text.
    auto version = semver::Version::parse(std::string_view(text).substr(std::min(text.find_first_not_of('v'), text.size())));
    if (!version)
        return failure("invalid value for `version`: " + text + " is not a semantic version (" + version.error().message + ")");
    return version;
}

// Shared by the flat form and the `platforms` entries, which differ only in the message for a
// missing field. A null pointer stands for such a field, as in Fields.
Result<PlatformEntry> read_entry(Json const* url, Json const* signature, char const* missing_url, char const* missing_signature)
{
    if (!url)
        return failure(missing_url);
    if (!signature)
        return failure(missing_signature);
    PlatformEntry entry;
    auto url_text = TRY(read_text(*url, "url"));
    auto parsed = parse_url(url_text);
    if (!parsed)
        return failure("invalid value for `url`: " + parsed.error().message);
    // Keeps the address as parse_url renders it, not as the manifest spelled it.
    entry.url = parsed->text;
    entry.signature = TRY(read_text(*signature, "signature"));
    return entry;
}

// Reads every entry, including those for other platforms, so one malformed entry makes the whole
// manifest invalid even if the running platform's own entry is good.
Result<std::map<std::string, PlatformEntry>> read_platforms(Json const& value)
{
    if (!value.is_object())
        return failure("invalid value for `platforms`: expected an object");
    std::map<std::string, PlatformEntry> platforms;
    for (auto const& [key, entry] : value.items()) {
        if (!entry.is_object())
            return failure("invalid value for `platforms`: the entry `" + key + "` is not an object");
        auto missing_url = "the `url` field was not set on the `" + key + "` entry of `platforms`";
        auto missing_signature = "the `signature` field was not set on the `" + key + "` entry of `platforms`";
        platforms.emplace(key,
            TRY(read_entry(member(entry, "url"), member(entry, "signature"), missing_url.c_str(), missing_signature.c_str())));
    }
    return platforms;
}

}

Result<bounded_json::JsonDocument> parse_manifest_document(std::string_view text)
{
    return bounded_json::parse_document(text, document_nesting_limit, "the response body is not JSON");
}

Result<Manifest> read_manifest(bounded_json::JsonDocument const& document)
{
    // Checked before any field is looked up, because a lookup by key gives a single value and
    // would not show that another had been announced.
    if (document.duplicates == bounded_json::DuplicateMembers::Present)
        return failure("the update manifest names a member twice");
    auto fields = TRY(find_fields(document.value));
    if (!fields.version)
        return failure("the `version` field was not set on the updater response");

    Manifest manifest;
    manifest.version = TRY(read_version(*fields.version));
    if (fields.notes)
        manifest.notes = TRY(read_text(*fields.notes, "notes"));
    if (fields.pub_date) {
        if (!fields.pub_date->is_string())
            return failure("invalid value for `pub_date`: expected an RFC 3339 date-time text");
        auto text = fields.pub_date->get<std::string>();
        auto time = rfc3339::DateTime::parse(text);
        if (!time)
            return failure("invalid value for `pub_date`: " + text + " (" + time.error().message + ")");
        manifest.pub_date = *time;
    }
    // When `platforms` is given, the flat `url` and `signature` are not even looked at. An empty
    // `platforms` object still counts as given, so the manifest reads well and
    // choose_platform_entry then finds nothing in it.
    if (fields.platforms) {
        manifest.platforms = TRY(read_platforms(*fields.platforms));
    } else {
        manifest.flat = TRY(read_entry(fields.url, fields.signature, "the `url` field was not set on the updater response",
            "the `signature` field was not set on the updater response"));
    }
    return manifest;
}

Result<Manifest> read_manifest_text(std::string_view text)
{
    return read_manifest(TRY(parse_manifest_document(text)));
}

Result<ChosenEntry> choose_platform_entry(Manifest const& manifest, std::vector<std::string> const& keys)
{
    if (!manifest.platforms) {
        if (keys.empty() || !manifest.flat)
            return failure("the update manifest has no entry");
        // The flat entry serves any key, so the first and most specific one is reported, and it
        // ends up as the record's target.
        return ChosenEntry { keys.front(), *manifest.flat };
    }
    for (auto const& key : keys) {
        auto it = manifest.platforms->find(key);
        if (it != manifest.platforms->end())
            return ChosenEntry { key, it->second };
    }
    std::string tried;
    for (auto const& key : keys)
        tried += (tried.empty() ? "`" : ", `") + key + "`";
    return failure("None of the platforms " + tried + " was found in the `platforms` of the update manifest");
}

std::vector<std::string> platform_keys(std::string_view os_name, std::string_view arch, std::optional<install::InstallerKind> kind)
{
    auto base = std::string(os_name) + '-' + std::string(arch);
    std::vector<std::string> keys;
    if (kind)
        keys.push_back(base + '-' + std::string(install::installer_kind_name(*kind)));
    keys.push_back(base);
    return keys;
}

namespace {

// Resumes the search behind the inserted text, so a replacement that contains the pattern is not
// expanded again and the loop ends. The pattern must not be empty, since an empty one would match
// at every position without end.
void replace_all(std::string& text, std::string_view pattern, std::string_view replacement)
{
    for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
}

}

// For target "windows" and arch "x86_64", "/%7B%7Btarget%7D%7D/{{arch}}" becomes
// "/windows/x86_64". Matching is case-sensitive, so the encoded forms are found only with
// upper-case hex digits. Each pass also sees what the earlier ones inserted.
std::string apply_endpoint_template(std::string_view endpoint, TemplateValues const& values)
{
    std::string text(endpoint);
    replace_all(text, "%7B%7Bcurrent_version%7D%7D", values.current_version);
    replace_all(text, "%7B%7Btarget%7D%7D", values.target);
    replace_all(text, "%7B%7Barch%7D%7D", values.arch);
    replace_all(text, "%7B%7Bbundle_type%7D%7D", values.bundle_type);
    replace_all(text, "{{current_version}}", values.current_version);
    replace_all(text, "{{target}}", values.target);
    replace_all(text, "{{arch}}", values.arch);
    replace_all(text, "{{bundle_type}}", values.bundle_type);
    return text;
}

namespace {

// Adds the given type only as a default: an Accept header among the caller's own headers wins. The
// list is taken by value, so the caller's options stay unchanged.
std::vector<platform::HttpHeader> with_accept(std::vector<platform::HttpHeader> headers, char const* accept)
{
    if (!platform::find_header(headers, "Accept"))
        headers.push_back({ "Accept", accept });
    return headers;
}

// The common part of the manifest and download requests. It leaves the redirect schemes at the
// request's default; check() narrows them itself.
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
    request.stall = options.stall;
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
    // Judges the address the response reports, which is also the endpoint's own when no redirect
    // took place. An address that cannot be parsed is refused like one without https.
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
        // Has to be stored before is_success() is asked, which reads it.
        m_status = head.status;
        return is_success() ? platform::BodyAction::Read : platform::BodyAction::Skip;
    }

    Result<> on_body(std::span<std::uint8_t const> chunk) override
    {
        // Compares with the room left rather than adding the sizes, which could overflow. The
        // subtraction cannot wrap, because every append passed this test and the body never
        // exceeds the limit. With 1,048,000 bytes held, 576 more still fit and a chunk of 577 is
        // refused.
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
    // Tells a request that got no answer at all from one that broke off after the head; check()
    // treats the two differently.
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
    // A replacement list that is given but empty does not fall back to the configured endpoints;
    // it fails below. The reference may point into `settings`, which is therefore moved from only
    // in the final return.
    auto const& configured = replacement_endpoints ? *replacement_endpoints : settings.endpoints;
    if (configured.empty())
        return failure("The updater has no endpoint");
    std::vector<std::string> endpoints;
    for (auto const& endpoint : configured)
        endpoints.push_back(TRY(check_endpoint(endpoint, settings)));
    if (!facts.executable_path)
        return failure("The path of the running executable is unknown");
    if (options.user_agent.empty())
        options.user_agent = product_token(facts);
    return Updater(std::move(settings), std::move(facts), std::move(endpoints), std::move(options));
}

// With downgrades allowed, any version other than the running one counts: running 2.0.0, an
// announced 1.9.0 is an update. Otherwise only a higher version does, and the same version never
// counts.
bool Updater::is_update(semver::Version const& announced) const
{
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

    // Holds the latest failure worth reporting while further endpoints are tried. An unsuccessful
    // status neither sets nor clears it: if the first endpoint gives no response and the second
    // answers 404, the first one's failure is reported.
    std::optional<Error> remembered;
    std::optional<Manifest> manifest;
    for (auto const& endpoint : m_endpoints) {
        // An address that does not parse once its variables are filled in ends the whole check
        // instead of moving on to the next endpoint.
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
        // Comes before the status is looked at, so that not even a 204 is accepted from an address
        // off https.
        if (auto redirect = check_redirect(url.text, response.url(), m_settings); !redirect) {
            remembered = redirect.error();
            continue;
        }
        // 204 is the server's way of saying that there is no update. It settles the check at once:
        // later endpoints are not asked, and failures of earlier ones are dropped.
        if (response.status() == 204)
            return std::optional<UpdateRecord> {};
        if (!response.is_success())
            continue;
        // The head promised a manifest but the body did not arrive whole, so it must not be
        // parsed. This ends the check, as does a body that is not JSON; JSON that is no valid
        // manifest only moves on to the next endpoint.
        if (!sent)
            return failure("The update manifest from " + url.text + " could not be read: " + sent.error().message);
        auto document = TRY(parse_manifest_document(response.body()));
        auto read = read_manifest(document);
        if (!read) {
            remembered = read.error();
            continue;
        }
        // Forgets the failures of earlier endpoints; otherwise the test after the loop would fail
        // the check although a manifest was found.
        remembered.reset();
        manifest = std::move(*read);
        break;
    }
    if (remembered)
        return failure(*remembered);
    // Reached when every endpoint answered with an unsuccessful status, which leaves no failure to
    // report.
    if (!manifest)
        return failure("Could not fetch a valid release JSON from the remote");

    // Decided before an entry is chosen, so a manifest that lacks this platform is an error only
    // when it announces a version to install.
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
    // Stores the options as given, not the `headers` list built above. That one may carry the
    // "application/json" default, which would keep download_request from adding its own Accept
    // type.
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
