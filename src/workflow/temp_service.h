#pragma once

#include "foundation/errors/result.h"

#include <QCoroTask>
#include <QString>

/// The program's temp directory ("temp" under the data directory), where exchange files
/// are written. Process-wide, like the log: created once at start-up and cleaned of files
/// older than 14 days.
class TempService
{
public:
    static constexpr qint64 MaxAgeSeconds = 14 * 24 * 60 * 60;

    /// Sets the temp directory and creates it with missing parents. Idempotent; a failure
    /// leaves the service uninitialised.
    static QCoro::Task<Result<void>> initialize(QString dataDirectory);

    /// Deletes the files directly inside the temp directory whose last change is older than
    /// 14 days; sub-folders are left alone. Does nothing before `initialize`. A file that
    /// cannot be deleted is logged and skipped; a failure to list the folder is returned.
    static QCoro::Task<Result<void>> cleanup();

    static bool isInitialized();
    /// The temp directory ("" before `initialize`).
    static QString tempDir();

    static void resetForTesting();
};
