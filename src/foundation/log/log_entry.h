#pragma once

#include "foundation/errors/stack_trace.h"
#include "foundation/log/log_level.h"

#include <QString>

#include <chrono>
#include <optional>

/// One entry handed to the log pipeline, stamped with the wall-clock time of the call.
struct LogEntry
{
    LogLevel level = LogLevel::Info;
    QString message;
    /// The text of the failure the entry reports, if any.
    std::optional<QString> error;
    /// The stack captured where the failure was caught, if the caller had one.
    std::optional<StackTrace> stackTrace;
    std::chrono::system_clock::time_point time;
};
