#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

/// Runs blocking file-system calls on Qt's thread pool for a coroutine to await. Mailboxes
/// usually live on network shares: a stalled share then holds up only the awaiting
/// coroutine, not the event loop, which also runs the window and the REST API. Calls that a
/// coroutine awaits one after the other keep their order.
class BlockingIo
{
public:
    /// Runs on the pool thread before every call, with the call's name. It may wait (a slow
    /// share) or throw (a failing call); the production default does nothing.
    using Hook = std::function<void(const QString &call)>;

    explicit BlockingIo(Hook beforeCall = {})
        : m_beforeCall(std::move(beforeCall))
    {
    }

    /// Runs `call` on the pool and yields what it returns; what it throws is thrown here.
    /// `call` must own everything it touches: the awaiting object may be gone by the time
    /// it runs or returns.
    template <typename F>
    QCoro::Task<std::invoke_result_t<F &>> run(QString name, F call) const
    {
        return _await<std::invoke_result_t<F &>>(std::move(name), m_beforeCall, std::move(call));
    }

private:
    // What a call left behind; a void call stores `true`.
    template <typename T>
    struct Outcome
    {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr failure;
    };

    template <typename T, typename F>
    static Outcome<T> _invoke(const QString &name, const Hook &beforeCall, F &call)
    {
        Outcome<T> outcome;
        try {
            if (beforeCall)
                beforeCall(name);
            if constexpr (std::is_void_v<T>) {
                call();
                outcome.value.emplace(true);
            } else {
                outcome.value.emplace(call());
            }
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    }

    template <typename T, typename F>
    static QCoro::Task<T> _await(QString name, Hook beforeCall, F call)
    {
        // The pool thread gets copies of everything, and an exception is carried back as a
        // value: QtConcurrent would wrap it in QUnhandledException.
        QFuture<Outcome<T>> future = QtConcurrent::run(
            [name, beforeCall, call]() mutable { return _invoke<T>(name, beforeCall, call); });
        Outcome<T> outcome = co_await future;
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*outcome.value);
    }

    Hook m_beforeCall;
};
