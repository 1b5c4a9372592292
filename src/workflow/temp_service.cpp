/*
 * Sets up one temp folder for the whole process and clears old files out of it. initialize has to
 * succeed first: until then cleanup does nothing and reports success, and tempDir is empty. The
 * static methods share one TempState, so all callers see the same folder.
 */
#include "workflow/temp_service.h"

#include "foundation/log/log_service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

struct TempState
{
    bool initialized = false;
    QString tempDir;
};

TempState &state()
{
    static TempState instance;
    return instance;
}

} // namespace

QCoro::Task<Result<void>> TempService::initialize(QString dataDirectory)
{
    TempState &s = state();
    // The first successful call wins; a later one with another directory still yields Ok and keeps
    // the first folder.
    if (s.initialized)
        co_return Ok();
    const QString tempDir = QDir(dataDirectory).filePath(QStringLiteral("temp"));
    if (!QDir().mkpath(tempDir))
        co_return Err(AppError(QStringLiteral("Could not create the temp directory ") + tempDir));
    // Set only once the folder exists, so a failed call can simply be repeated.
    s.tempDir = tempDir;
    s.initialized = true;
    co_return Ok();
}

QCoro::Task<Result<void>> TempService::cleanup()
{
    const TempState &s = state();
    if (!s.initialized)
        co_return Ok();
    const QDir dir(s.tempDir);
    if (!dir.exists())
        co_return Err(AppError(QStringLiteral("Could not list the temp directory ") + s.tempDir));

    // The limit lies MaxAgeSeconds before now, taken once for all files. A file modified exactly
    // at the limit stays.
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-MaxAgeSeconds);
    int deleted = 0;
    // Files only, links followed; sub-folders are not entered.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QDateTime modified = entry.lastModified();
        // Without a valid time the age is unknown, so the file is kept.
        if (!modified.isValid()) {
            LogService::w(QStringLiteral("TempService: could not delete ") + entry.filePath(),
                          QStringLiteral("last-modified time unreadable"));
            continue;
        }
        if (modified >= cutoff)
            continue;
        QFile file(entry.filePath());
        // One file that cannot be removed does not stop the rest, and the result is still Ok; only
        // the log names it.
        if (!file.remove()) {
            LogService::w(QStringLiteral("TempService: could not delete ") + entry.filePath(), file.errorString());
            continue;
        }
        ++deleted;
    }
    if (deleted > 0) {
        LogService::i(QStringLiteral("TempService: deleted ") + QString::number(deleted)
                      + QStringLiteral(" temp file(s) older than 14 days"));
    }
    co_return Ok();
}

bool TempService::isInitialized()
{
    return state().initialized;
}

QString TempService::tempDir()
{
    return state().tempDir;
}

void TempService::resetForTesting()
{
    // Forgets the folder and allows a new initialize; nothing on disk is removed.
    state() = TempState{};
}
