/*
 * Takes a log entry through the level filter, the printer of its level and then the outputs, which
 * all get the same rendered lines. An entry is rendered and written on the calling thread.
 * Failures on the way end in _reportFailure, which writes to a console of its own, so callers of
 * log() need no error handling.
 */
#include "foundation/log/log_pipeline.h"

Result<std::unique_ptr<LogPipeline>> LogPipeline::create(std::map<LogLevel, LogPrinter> printers,
                                                         std::vector<std::unique_ptr<LogOutput>> outputs,
                                                         ConsoleOutput::Writer failureConsole, LogLevel minimumLevel)
{
    // When one output fails, the outputs before it are already initialised; they are destroyed
    // together with the local vector on return.
    for (const auto &output : outputs) {
        const Result<void> ready = output->init();
        if (ready.isErr())
            return Err(ready.error());
    }
    return Ok(std::unique_ptr<LogPipeline>(
        new LogPipeline(std::move(printers), std::move(outputs), std::move(failureConsole), minimumLevel)));
}

LogPipeline::LogPipeline(std::map<LogLevel, LogPrinter> printers, std::vector<std::unique_ptr<LogOutput>> outputs,
                         ConsoleOutput::Writer failureConsole, LogLevel minimumLevel)
    : m_printers(std::move(printers))
    , m_outputs(std::move(outputs))
    , m_failureConsole(std::move(failureConsole))
    , m_minimumLevel(minimumLevel)
{
}

void LogPipeline::log(LogLevel level, const QString &message, const std::optional<QString> &error,
                      const std::optional<StackTrace> &stackTrace)
{
    log(LogEntry{level, message, error, stackTrace, std::chrono::system_clock::now()});
}

void LogPipeline::log(const LogEntry &entry)
{
    // Relies on LogLevel being declared from least to most severe: with a minimum of Warning, Info
    // is dropped and Error passes.
    if (entry.level < m_minimumLevel)
        return;
    QStringList lines;
    try {
        // at() throws for a level without a printer, so a missing printer is reported like a
        // failing one and the entry reaches no output.
        lines = m_printers.at(entry.level).render(entry);
    } catch (...) {
        _reportFailure(QStringLiteral("Log printer"), describeException(std::current_exception()));
        return;
    }
    // Each output gets its chance even when an earlier one fails.
    for (const auto &output : m_outputs) {
        try {
            // An output can fail in two ways, by returning Err or by throwing; both are reported,
            // and the loop goes on.
            const Result<void> written = output->write(lines);
            if (written.isErr())
                _reportFailure(QStringLiteral("Log output"), written.error().toString());
        } catch (...) {
            _reportFailure(QStringLiteral("Log output"), describeException(std::current_exception()));
        }
    }
}

void LogPipeline::flush()
{
    for (const auto &output : m_outputs)
        output->flush();
}

// Writes straight to the failure console instead of calling log(), since a failing output would
// otherwise report itself without end.
void LogPipeline::_reportFailure(const QString &where, const QString &failure)
{
    try {
        QStringList lines{QStringLiteral("%1 failed: %2").arg(where, failure)};
        // This is the stack of the report, showing which log call met the failure, not where the
        // failure arose.
        const StackTrace trace = StackTrace::current();
        for (const QString &frame : trace.frames())
            lines << QStringLiteral("    ") + frame;
        (void)m_failureConsole.write(lines);
    } catch (...) {
        // The console is the last resort; a caller of the log must never see a failure.
    }
}
