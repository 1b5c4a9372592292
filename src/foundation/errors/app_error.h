#pragma once

#include "foundation/errors/error_code.h"
#include "foundation/errors/stack_trace.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

/// The program's error record. It travels inside a Result as a value and can also be
/// thrown; its text form is what is recorded as an order's error text or sent to the PVS.
class AppError : public std::exception
{
public:
    explicit AppError(QString message,
                      std::optional<ErrorCode> code = std::nullopt,
                      std::exception_ptr cause = nullptr,
                      std::optional<StackTrace> stackTrace = std::nullopt);

    const QString &message() const { return m_message; }
    const std::optional<ErrorCode> &code() const { return m_code; }
    const std::exception_ptr &cause() const { return m_cause; }
    const std::optional<StackTrace> &stackTrace() const { return m_stackTrace; }

    /// "[CODE] message", or the message alone when there is no code.
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::optional<ErrorCode> m_code;
    std::exception_ptr m_cause;
    std::optional<StackTrace> m_stackTrace;
    std::string m_what;
};

/// The readable text of any caught failure: an AppError's text form, what() of a
/// standard exception, or a fixed text for anything else.
QString describeException(const std::exception_ptr &failure);
