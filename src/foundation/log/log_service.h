#pragma once

#include "foundation/errors/result.h"
#include "foundation/errors/stack_trace.h"
#include "foundation/log/console_output.h"
#include "foundation/log/log_level.h"

#include <QCoroTask>
#include <QString>

#include <optional>

/// The program's one application log. Every entry goes to the console and to
/// logs/lumora4.log below the data directory. Writes before `initialize` are dropped.
/// Call it from the UI thread only; writing never waits for the disk.
class LogService
{
public:
    /// Size from which the log file is moved to its ".1" backup at start.
    static constexpr qint64 RotationSize = 5 * 1024 * 1024;

    /// Creates "logs" under the data directory, rotates lumora4.log when >= 5,242,880 bytes,
    /// opens the file sink. Idempotent. A failure leaves the service uninitialised.
    static QCoro::Task<Result<void>> initialize(QString dataDirectory);
    /// Starts, stops and completions of services and steps; counts.
    static void i(const QString &message);
    /// Order state changes.
    static void d(const QString &message);
    /// Recoverable problems; `error` is the failure's text.
    static void w(const QString &message, const std::optional<QString> &error = std::nullopt);
    /// Failures caught at a service boundary, with the failure's text and its stack.
    static void e(const QString &message, const std::optional<QString> &error = std::nullopt,
                  const std::optional<StackTrace> &stackTrace = std::nullopt);
    /// One plain line on the console only, never in the file: traces of frequent routine
    /// events (one per REST request) that would bury the file's entries.
    static void console(const QString &line);
    static bool isInitialized();
    /// The log file's full path ("" before `initialize`).
    static QString logFile();
    /// Blocks until every handed-over line is written to the file (tests, shutdown).
    static void flush();
    /// Back to the uninitialised state, sink closed, console writer restored.
    static void resetForTesting();
    /// Sends console lines to `writer` instead of standard output (empty = standard output).
    /// Takes effect at the next `initialize`.
    static void setConsoleWriterForTesting(ConsoleOutput::Writer writer);

private:
    static Result<void> _initialize(const QString &dataDirectory);
    static Result<void> _rotateIfNeeded(const QString &file);
    static void _log(LogLevel level, const QString &message, const std::optional<QString> &error,
                     const std::optional<StackTrace> &stackTrace);
};
