#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velka {

// The error side of every fallible operation: a message meant for a promise rejection or a
// start-up line on standard error, never for a dialog.
struct Error {
    std::string message;
};

// What a function returns to fail; converts into any Result.
struct Failure {
    Error error;
};

inline Failure failure(std::string message) { return Failure { Error { std::move(message) } }; }
inline Failure failure(Error error) { return Failure { std::move(error) }; }

// A value or an Error, in the manner of std::expected. The project keeps its own type because
// the clang used for the fuzz targets cannot use the standard one with this standard library.
template<typename T = void>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Failure failure)
        : m_storage(std::in_place_index<1>, std::move(failure.error))
    {
    }
    template<typename U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T>
            && !std::is_same_v<std::remove_cvref_t<U>, Failure> && !std::is_same_v<std::remove_cvref_t<U>, Result>)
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

    Error& error() & { assert(!has_value()); return std::get<1>(m_storage); }
    Error const& error() const& { assert(!has_value()); return std::get<1>(m_storage); }
    Error&& error() && { assert(!has_value()); return std::get<1>(std::move(m_storage)); }

private:
    std::variant<T, Error> m_storage;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure)
        : m_error(std::move(failure.error))
    {
    }

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    Error& error() & { assert(!has_value()); return *m_error; }
    Error const& error() const& { assert(!has_value()); return *m_error; }
    Error&& error() && { assert(!has_value()); return std::move(*m_error); }

private:
    std::optional<Error> m_error;
};

}

// TRY(expression) evaluates a Result and returns its error from the enclosing function, or
// yields its value. It uses statement expressions, which GCC and Clang both have.
#define TRY(expression)                                                        \
    ({                                                                         \
        auto _velka_try_result = (expression);                                 \
        if (!_velka_try_result)                                                \
            return ::velka::Failure { std::move(_velka_try_result).error() };  \
        std::move(_velka_try_result).value();                                  \
    })
