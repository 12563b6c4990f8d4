/*
 * Reads named arguments from a call's JSON object and reports a missing or mistyped one by name.
 */
#include "platform/call_arguments.h"
#include "lib/bounded_json/bounded_json.h"

namespace velka::platform {

Result<ArgumentReader> ArgumentReader::read(CallArguments const& arguments)
{
    if (arguments.kind != CallArguments::Kind::Json)
        return failure("expected JSON arguments");
    auto object = TRY(bounded_json::parse(arguments.json, max_argument_depth));
    if (!object.is_object())
        return failure("expected an object of arguments");
    return ArgumentReader(std::move(object));
}

// A null member counts as absent here, unlike in value. The pointer leads into the reader's own
// object, so it must not outlive the reader.
nlohmann::json const* ArgumentReader::find(std::string_view name) const
{
    auto member = m_object.find(name);
    if (member == m_object.end() || member->is_null())
        return nullptr;
    return &*member;
}

// Fails only when the member is missing. For {"a": null}, text("a") therefore reports a wrong
// type, while optional_text("a") gives an empty optional.
Result<nlohmann::json const*> ArgumentReader::value(std::string_view name) const
{
    auto member = m_object.find(name);
    if (member == m_object.end())
        return failure("missing required argument \"" + std::string(name) + "\"");
    return &*member;
}

Failure ArgumentReader::wrong_type(std::string_view name, std::string_view expected)
{
    return failure("argument \"" + std::string(name) + "\" must be " + std::string(expected));
}

Result<std::string> ArgumentReader::text(std::string_view name) const
{
    auto const* member = TRY(value(name));
    if (!member->is_string())
        return wrong_type(name, "a text");
    return member->get<std::string>();
}

Result<std::optional<std::string>> ArgumentReader::optional_text(std::string_view name) const
{
    auto const* member = find(name);
    if (!member)
        return std::optional<std::string> {};
    // A member of another type is an error, not an absent value, so a page's mistake does not pass
    // unnoticed.
    if (!member->is_string())
        return wrong_type(name, "a text");
    return std::optional<std::string>(member->get<std::string>());
}

}
