#pragma once

#include "foundation/log/console_output.h"
#include "foundation/log/log_entry.h"
#include "foundation/log/log_output.h"
#include "foundation/log/log_printer.h"

#include <map>
#include <memory>
#include <vector>

/// Filters, renders and writes log entries: a printer per level, then every output in
/// turn. A failure of an output is reported on the console and goes no further.
class LogPipeline
{
public:
    /// Initialises the outputs in order; the first failure is returned.
    static Result<std::unique_ptr<LogPipeline>> create(std::map<LogLevel, LogPrinter> printers,
                                                       std::vector<std::unique_ptr<LogOutput>> outputs,
                                                       ConsoleOutput::Writer failureConsole = {},
                                                       LogLevel minimumLevel = LogLevel::Trace);

    /// Stamps the entry with the current time and writes it. Never throws.
    void log(LogLevel level, const QString &message, const std::optional<QString> &error = std::nullopt,
             const std::optional<StackTrace> &stackTrace = std::nullopt);
    /// Writes an entry that already carries its time. Never throws.
    void log(const LogEntry &entry);
    /// Blocks until every output has written what it was given.
    void flush();

private:
    LogPipeline(std::map<LogLevel, LogPrinter> printers, std::vector<std::unique_ptr<LogOutput>> outputs,
                ConsoleOutput::Writer failureConsole, LogLevel minimumLevel);
    void _reportFailure(const QString &where, const QString &failure);

    std::map<LogLevel, LogPrinter> m_printers;
    std::vector<std::unique_ptr<LogOutput>> m_outputs;
    ConsoleOutput m_failureConsole;
    LogLevel m_minimumLevel;
};
