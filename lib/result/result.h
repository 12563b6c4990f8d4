#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velka {

// The error side of every fallible operation: a message meant for a promise rejection or a
// start-up line on standard error, never for a dialog.
struct Error {
    std::string message;
};

// What a function returns to fail; converts into any Result with that error type.
template<typename E>
struct FailureOf {
    E error;
};
template<typename E>
FailureOf(E) -> FailureOf<E>;

using Failure = FailureOf<Error>;

inline Failure failure(std::string message) { return Failure { Error { std::move(message) } }; }
inline Failure failure(Error error) { return Failure { std::move(error) }; }
// A failure of an error type of its own, such as a parser's fault code.
template<typename E>
    requires(!std::is_convertible_v<E, std::string> && !std::is_same_v<E, Error>)
FailureOf<E> failure(E error)
{
    return FailureOf<E> { std::move(error) };
}

// A value or an error (an Error unless the operation has a vocabulary of its own), in the manner
// of std::expected. The project keeps its own type because the clang used for the fuzz targets
// cannot use the standard one with this standard library.
template<typename T = void, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    Result(FailureOf<E> failure)
        : m_storage(std::in_place_index<1>, std::move(failure.error))
    {
    }
    template<typename U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T>
            && !std::is_same_v<std::remove_cvref_t<U>, FailureOf<E>> && !std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value)
        : m_storage(std::in_place_index<0>, T(std::forward<U>(value)))
    {
    }

    bool has_value() const { return m_storage.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { assert(has_value()); return std::get<0>(m_storage); }
    T const& value() const& { assert(has_value()); return std::get<0>(m_storage); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(m_storage)); }
    T value_or(T fallback) const& { return has_value() ? value() : std::move(fallback); }

    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }

    E& error() & { assert(!has_value()); return std::get<1>(m_storage); }
    E const& error() const& { assert(!has_value()); return std::get<1>(m_storage); }
    E&& error() && { assert(!has_value()); return std::get<1>(std::move(m_storage)); }

private:
    std::variant<T, E> m_storage;
};

template<typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(FailureOf<E> failure)
        : m_error(std::move(failure.error))
    {
    }

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    E& error() & { assert(!has_value()); return *m_error; }
    E const& error() const& { assert(!has_value()); return *m_error; }
    E&& error() && { assert(!has_value()); return std::move(*m_error); }

private:
    std::optional<E> m_error;
};

}

// TRY(expression) evaluates a Result and returns its error from the enclosing function, or
// yields its value. It uses statement expressions, which GCC and Clang both have.
#define TRY(expression)                                                        \
    ({                                                                         \
        auto _velka_try_result = (expression);                                 \
        if (!_velka_try_result)                                                \
            return ::velka::FailureOf { std::move(_velka_try_result).error() }; \
        std::move(_velka_try_result).value();                                  \
    })
