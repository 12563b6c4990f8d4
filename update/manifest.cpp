#include "update/manifest.h"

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
    // The order of these members matters: find_fields fills them by position from the list form.
    // They point into the document, which must outlive this struct.
    Json const* version { nullptr };
    Json const* notes { nullptr };
    Json const* pub_date { nullptr };
    Json const* platforms { nullptr };
    Json const* url { nullptr };
    Json const* signature { nullptr };
};

// A member given as null counts as absent, so a null `notes` passes where a number would be
// refused.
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
        // `name` is accepted in place of `version`. Both together are refused, even with equal
        // values, though a null one does not count as given.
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
    // The position alone tells which field an element is, so a field left out must be written as
    // null to keep the later ones in place.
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
    // Skips every leading `v`: `v1.2.3` is parsed as `1.2.3`. For an empty text or one of `v`s
    // only, find_first_not_of gives npos, on which substr would throw; min turns that into the
    // length, so the parser gets an empty text.
    auto version = semver::Version::parse(std::string_view(text).substr(std::min(text.find_first_not_of('v'), text.size())));
    if (!version)
        return failure("invalid value for `version`: " + text + " is not a semantic version (" + version.error().message + ")");
    return version;
}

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
    // Keeps the text that parse_url gives back, not the one in the manifest.
    entry.url = parsed->text;
    entry.signature = TRY(read_text(*signature, "signature"));
    return entry;
}

Result<std::map<std::string, PlatformEntry>> read_platforms(Json const& value)
{
    if (!value.is_object())
        return failure("invalid value for `platforms`: expected an object");
    std::map<std::string, PlatformEntry> platforms;
    // Entries for other systems are read as well, so one bad entry fails the whole manifest.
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
        // Without `platforms` the first key is only a label for the result: the flat entry is
        // given whatever the key says.
        if (keys.empty() || !manifest.flat)
            return failure("the update manifest has no entry");
        return ChosenEntry { keys.front(), *manifest.flat };
    }
    // The order of the keys decides, not that of the map: for keys `a-b-c` and `a-b`, a manifest
    // holding only `a-b` yields the second.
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

}
