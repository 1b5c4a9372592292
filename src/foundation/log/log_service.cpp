/*
 * Holds the program's one logger in a single state object that the static functions share.
 * Initialising makes the folder, rotates an oversized log, then builds printers and outputs and
 * hands both to a pipeline. From then on the level functions go through _log to that pipeline,
 * while console() writes directly to a second console output. Until initialising succeeds, both
 * routes drop what they are given.
 */
#include "foundation/log/log_service.h"

#include "foundation/log/file_output.h"
#include "foundation/log/log_pipeline.h"
#include "foundation/platform/data_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Goes into Options::stackDepth, so it concerns error-level entries without an error text; for
// entries with one, errorStackDepth keeps its default of 8.
constexpr int ErrorStackDepth = 5;

struct State
{
    bool initialized = false;
    QString logFile;
    std::unique_ptr<LogPipeline> logger;
    std::unique_ptr<ConsoleOutput> console;
    ConsoleOutput::Writer consoleWriter;
};

State &state()
{
    // Built on first use, so a console writer can be stored before initialize has run.
    static State instance;
    return instance;
}

} // namespace

QCoro::Task<Result<void>> LogService::initialize(QString dataDirectory)
{
    // The steps are quick and do not suspend, so two overlapping calls cannot both
    // pass the initialised check.
    co_return _initialize(dataDirectory);
}

Result<void> LogService::_initialize(const QString &dataDirectory)
{
    State &s = state();
    // A repeated call succeeds without looking at its argument: the first data directory stays in
    // force until the state is reset.
    if (s.initialized)
        return Ok();

    const DataLayout layout(dataDirectory);
    const QString folder = layout.logsDirectory();
    if (!QDir().mkpath(folder))
        return Err(AppError(QStringLiteral("Cannot create log folder %1").arg(folder)));

    const QString file = layout.logFile();
    // Has to come before the file output is given this path, or the log would be renamed
    // underneath it.
    const Result<void> rotated = _rotateIfNeeded(file);
    if (rotated.isErr())
        return rotated;

    const auto startTime = std::chrono::system_clock::now();
    const LogPrinter errorPrinter({.stackDepth = ErrorStackDepth}, startTime);
    const LogPrinter otherPrinter({.stackDepth = 0}, startTime);
    std::map<LogLevel, LogPrinter> printers;
    for (const LogLevel level : {LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Fatal})
        printers.emplace(level, otherPrinter);
    printers.emplace(LogLevel::Error, errorPrinter);

    std::vector<std::unique_ptr<LogOutput>> outputs;
    outputs.push_back(std::make_unique<ConsoleOutput>(s.consoleWriter));
    outputs.push_back(std::make_unique<FileOutput>(file));
    auto logger = LogPipeline::create(std::move(printers), std::move(outputs), s.consoleWriter);
    if (logger.isErr())
        return Err(logger.error());

    // The state is filled only after the last step that can return an error, so a failed attempt
    // leaves no half-built logger behind and can be repeated.
    s.logFile = file;
    s.logger = std::move(logger).value();
    s.console = std::make_unique<ConsoleOutput>(s.consoleWriter);
    s.initialized = true;
    return Ok();
}

Result<void> LogService::_rotateIfNeeded(const QString &file)
{
    const QFileInfo info(file);
    // A missing file needs no rotation, and the limit itself counts as full: 5,242,879 bytes stay,
    // 5,242,880 are moved.
    if (!info.exists() || info.size() < RotationSize)
        return Ok();
    const QString backup = file + QStringLiteral(".1");
    // QFile::rename does not overwrite, so the previous backup must go first; one older log is
    // kept at most.
    if (QFileInfo::exists(backup) && !QFile::remove(backup))
        return Err(AppError(QStringLiteral("Cannot delete old log backup %1").arg(backup)));
    QFile current(file);
    if (!current.rename(backup))
        return Err(AppError(QStringLiteral("Cannot move %1 to %2: %3").arg(file, backup, current.errorString())));
    return Ok();
}

void LogService::i(const QString &message)
{
    _log(LogLevel::Info, message, std::nullopt, std::nullopt);
}

void LogService::d(const QString &message)
{
    _log(LogLevel::Debug, message, std::nullopt, std::nullopt);
}

void LogService::w(const QString &message, const std::optional<QString> &error)
{
    _log(LogLevel::Warning, message, error, std::nullopt);
}

void LogService::e(const QString &message, const std::optional<QString> &error,
                   const std::optional<StackTrace> &stackTrace)
{
    _log(LogLevel::Error, message, error, stackTrace);
}

void LogService::console(const QString &line)
{
    State &s = state();
    if (!s.initialized)
        return;
    try {
        (void)s.console->write({line});
    } catch (...) {
        // A console that cannot be written to must not end the request that was traced.
    }
}

void LogService::_log(LogLevel level, const QString &message, const std::optional<QString> &error,
                      const std::optional<StackTrace> &stackTrace)
{
    State &s = state();
    if (!s.initialized)
        return;
    s.logger->log(level, message, error, stackTrace);
}

bool LogService::isInitialized()
{
    return state().initialized;
}

QString LogService::logFile()
{
    return state().logFile;
}

void LogService::flush()
{
    if (state().logger)
        state().logger->flush();
}

void LogService::resetForTesting()
{
    State &s = state();
    s.initialized = false;
    s.logger.reset();
    s.console.reset();
    s.logFile.clear();
    // Clears the writer too, so a test has to set its own after the reset and before the next
    // initialize.
    s.consoleWriter = {};
}

void LogService::setConsoleWriterForTesting(ConsoleOutput::Writer writer)
{
    state().consoleWriter = std::move(writer);
}
