#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace testing_support {

namespace detail {

template <typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr failure;
};

template <>
struct Outcome<void>
{
    std::exception_ptr failure;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T> *outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->failure = std::current_exception();
    }
}

} // namespace detail

/// Runs a task to its end on a nested event loop and returns its value. Unlike
/// QCoro::waitFor, a failure of the task is thrown here again.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    detail::Outcome<T> outcome;
    QCoro::waitFor(detail::capture(std::move(task), &outcome));
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace testing_support
