#pragma once

#include "lib/result/result.h"
#include "platform/call.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace velka::platform {

// How deeply a command's arguments may nest. Pages send flat records with a little extra data;
// copying or writing a value recurses once per level, so a page must not choose the depth.
inline constexpr std::size_t max_argument_depth = 64;

// A command's arguments read as the JSON object of named members that every command expects.
// The error texts are the ones a page's promise is rejected with.
class ArgumentReader {
public:
    static Result<ArgumentReader> read(CallArguments const&);

    // A member that must be present, of any type.
    Result<nlohmann::json const*> value(std::string_view name) const;
    Result<std::string> text(std::string_view name) const;
    // Absent or null: none.
    Result<std::optional<std::string>> optional_text(std::string_view name) const;

    template<std::integral T>
    Result<T> integer(std::string_view name) const
    {
        auto const* member = TRY(value(name));
        return integer_of<T>(*member, name);
    }

    // Absent or null: none.
    template<std::integral T>
    Result<std::optional<T>> optional_integer(std::string_view name) const
    {
        auto const* member = find(name);
        if (!member)
            return std::optional<T> {};
        return std::optional<T>(TRY(integer_of<T>(*member, name)));
    }

private:
    explicit ArgumentReader(nlohmann::json object)
        : m_object(std::move(object))
    {
    }

    // The member, unless it is absent or null.
    nlohmann::json const* find(std::string_view name) const;

    static Failure wrong_type(std::string_view name, std::string_view expected);

    template<std::integral T>
    static Result<T> integer_of(nlohmann::json const& member, std::string_view name)
    {
        if (member.is_number_unsigned()) {
            auto const number = member.get<std::uint64_t>();
            if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return static_cast<T>(number);
        } else if (member.is_number_integer()) {
            auto const number = member.get<std::int64_t>();
            if (std::in_range<T>(number))
                return static_cast<T>(number);
        }
        return wrong_type(name, integer_description<T>());
    }

    template<std::integral T>
    static std::string integer_description()
    {
        auto const bits = std::to_string(std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0));
        return std::is_signed_v<T> ? "a " + bits + "-bit integer" : "an unsigned " + bits + "-bit integer";
    }

    nlohmann::json m_object;
};

}
