#pragma once

#include "foundation/errors/app_error.h"

#include <type_traits>
#include <utility>
#include <variant>

/// The value of a successful operation; converts to any Result<T> whose T it can build.
template <typename T>
struct OkValue
{
    T value;
};

template <>
struct OkValue<void>
{
};

/// A failed operation's error; converts to a Result of any value type.
struct ErrValue
{
    AppError error;
};

template <typename T>
OkValue<std::decay_t<T>> Ok(T &&value)
{
    return {std::forward<T>(value)};
}

inline OkValue<void> Ok()
{
    return {};
}

inline ErrValue Err(AppError error)
{
    return {std::move(error)};
}

/// The outcome of an operation that can fail in an expected way: exactly one of a
/// value (Ok) or an AppError (Err).
template <typename T>
class [[nodiscard]] Result
{
public:
    template <typename U>
        requires std::is_constructible_v<T, U &&>
    Result(OkValue<U> ok) // NOLINT(google-explicit-constructor): Ok(...) reads as a Result
        : m_state(std::in_place_index<0>, std::move(ok.value))
    {
    }
    Result(ErrValue err) // NOLINT(google-explicit-constructor)
        : m_state(std::in_place_index<1>, std::move(err.error))
    {
    }

    bool isOk() const { return m_state.index() == 0; }
    bool isErr() const { return m_state.index() == 1; }

    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const AppError &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, AppError> m_state;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result(OkValue<void>) // NOLINT(google-explicit-constructor)
    {
    }
    Result(ErrValue err) // NOLINT(google-explicit-constructor)
        : m_error(std::move(err.error))
    {
    }

    bool isOk() const { return !m_error.has_value(); }
    bool isErr() const { return m_error.has_value(); }
    const AppError &error() const { return *m_error; }

private:
    std::optional<AppError> m_error;
};
