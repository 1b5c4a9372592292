#pragma once

#include <optional>
#include <utility>

/// One column of a partial record: absent (not written), given a value, or given as NULL.
/// An absent column takes its default on insert and keeps its value on update.
template <typename T>
class Column
{
public:
    /// Absent.
    Column() = default;
    /// Given a value.
    Column(T value) // NOLINT(google-explicit-constructor): assignment reads as setting the column
        : m_given(true)
        , m_value(std::move(value))
    {
    }
    /// Given as NULL.
    Column(std::nullopt_t) // NOLINT(google-explicit-constructor)
        : m_given(true)
    {
    }
    /// Given; NULL when the optional is empty.
    Column(std::optional<T> value) // NOLINT(google-explicit-constructor)
        : m_given(true)
        , m_value(std::move(value))
    {
    }

    bool isGiven() const { return m_given; }
    bool isAbsent() const { return !m_given; }
    bool isNull() const { return m_given && !m_value.has_value(); }
    /// The given value; empty when absent or NULL.
    const std::optional<T> &value() const { return m_value; }

    friend bool operator==(const Column &, const Column &) = default;

private:
    bool m_given = false;
    std::optional<T> m_value;
};
