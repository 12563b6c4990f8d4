#include "update/updater_settings.h"
#include "lib/urlpattern/url.h"

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>

namespace velka::update {

namespace {

using Json = nlohmann::json;

// The value under the key or under its alias; giving both is ambiguous and rejected.
Result<Json const*> find_member(Json const& object, std::string const& key, char const* alias = nullptr)
{
    // The result points into object and is valid only while that lives. An absent key is a success
    // with a null pointer, but a key whose value is JSON null gives a non-null pointer, so the
    // readers reject it as the wrong type.
    auto it = object.find(key);
    Json const* value = it != object.end() ? &*it : nullptr;
    if (alias) {
        auto alias_it = object.find(alias);
        if (alias_it != object.end()) {
            if (value)
                return failure("the updater settings give both `" + key + "` and `" + alias + "`");
            value = &*alias_it;
        }
    }
    return value;
}

// An absent key leaves flag as it was, which keeps the default from the struct. The type error
// names the main key even when the value came under the alias.
Result<> read_flag(Json const& object, std::string const& key, char const* alias, bool& flag)
{
    auto const* value = TRY(find_member(object, key, alias));
    if (!value)
        return {};
    if (!value->is_boolean())
        return failure("the updater setting `" + key + "` must be a boolean");
    flag = value->get<bool>();
    return {};
}

Result<std::vector<std::string>> read_texts(Json const& value, std::string const& key)
{
    if (!value.is_array())
        return failure("the updater setting `" + key + "` must be a list of texts");
    std::vector<std::string> texts;
    // One element of another type rejects the whole list; an empty list is accepted and gives no
    // texts.
    for (auto const& element : value) {
        if (!element.is_string())
            return failure("the updater setting `" + key + "` must be a list of texts");
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

Result<install::InstallMode> read_install_mode(Json const& value)
{
    struct ModeName {
        char const* name;
        install::InstallMode mode;
    };
    static constexpr ModeName modes[] = {
        { "passive", install::InstallMode::Passive },
        { "basicUi", install::InstallMode::BasicUi },
        { "quiet", install::InstallMode::Quiet },
    };
    // The names must match exactly, case included, so "Quiet" is refused. A value that is no text
    // falls through to the same error.
    if (value.is_string()) {
        for (auto const& mode : modes) {
            if (value.get<std::string>() == mode.name)
                return mode.mode;
        }
    }
    return failure("the updater setting `installMode` must be one of \"passive\", \"basicUi\", \"quiet\"");
}

Result<WindowsSettings> read_windows(Json const& value)
{
    if (!value.is_object())
        return failure("the updater setting `windows` must be an object");
    WindowsSettings windows;
    // An absent key skips the assignment, so the passive default stays in place.
    if (auto const* mode = TRY(find_member(value, "installMode")))
        windows.install_mode = TRY(read_install_mode(*mode));
    if (auto const* arguments = TRY(find_member(value, "installerArgs")))
        windows.installer_args = TRY(read_texts(*arguments, "installerArgs"));
    return windows;
}

}

Result<UpdaterSettings> UpdaterSettings::from_json(Json const& object)
{
    if (!object.is_object())
        return failure("the updater settings must be an object");
    UpdaterSettings settings;
    auto const* pubkey = TRY(find_member(object, "pubkey"));
    if (!pubkey)
        return failure("the updater settings have no `pubkey`");
    if (!pubkey->is_string())
        return failure("the updater setting `pubkey` must be a text");
    settings.pubkey = TRY(minisign::PublicKey::decode(pubkey->get<std::string>()));

    TRY(read_flag(object, "dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
        settings.dangerous_insecure_transport_protocol));
    TRY(read_flag(object, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
        settings.dangerous_accept_invalid_certs));
    TRY(read_flag(object, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
        settings.dangerous_accept_invalid_hostnames));
    TRY(read_flag(object, "allowDowngrades", "allow-downgrades", settings.allow_downgrades));
    TRY(read_flag(object, "requireSignedVersion", "require-signed-version", settings.require_signed_version));

    if (auto const* windows = TRY(find_member(object, "windows")))
        settings.windows = TRY(read_windows(*windows));
    if (auto const* endpoints = TRY(find_member(object, "endpoints"))) {
        for (auto const& endpoint : TRY(read_texts(*endpoints, "endpoints")))
            settings.endpoints.push_back(TRY(check_endpoint(endpoint, settings)));
    }
    return settings;
}

Result<UpdaterSettings> UpdaterSettings::from_json_text(std::string_view text)
{
    // The last argument turns exceptions off, so malformed text gives a discarded value, which is
    // tested next.
    auto object = Json::parse(text, nullptr, false);
    if (object.is_discarded())
        return failure("the updater settings are not JSON");
    return from_json(object);
}

Result<std::string> check_endpoint(std::string_view endpoint, UpdaterSettings const& settings)
{
    auto url = TRY(parse_url(endpoint));
    if (!settings.dangerous_insecure_transport_protocol && url.scheme != "https")
        return failure("The update endpoint " + url.text + " does not use https");
    // Kept as written: its template placeholders are filled in, and the address parsed again, per check.
    return std::string(endpoint);
}

Result<Url> parse_url(std::string_view text)
{
    // The standard would escape a NUL; one in an address from outside is taken for a forgery.
    auto parsed = urlpattern::parse_url(text);
    if (!parsed || text.find('\0') != std::string_view::npos)
        return failure("invalid URL: " + std::string(text));
    return Url { .text = urlpattern::serialize_url(*parsed), .scheme = parsed->scheme, .host = parsed->host.value_or("") };
}

}
