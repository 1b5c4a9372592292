/*
 * Deletes leftover copies, finished orders and old orders, one step after the other. For orders,
 * the image rows are read first, their files are deleted on a pool thread, and the orders go last,
 * because the file paths are lost once the rows have gone with their orders. A step that throws
 * logs the exception and ends there, so the next one still runs.
 */
#include "workflow/cleanup_service.h"

#include "foundation/log/log_service.h"
#include "workflow/image_store.h"
#include "workflow/temp_service.h"
#include "domain/entities/patient_state.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Builds the optional tail of a log line: 5 and "file(s)" give ", 5 file(s)", while 0 gives
// nothing.
QString filePart(int count, const QString &noun)
{
    return count > 0 ? QStringLiteral(", ") + QString::number(count) + QLatin1Char(' ') + noun : QString();
}

// Call this only from inside a catch block: std::current_exception is null elsewhere, and the log
// entry would lose its cause.
void logFailure(const QString &message)
{
    LogService::e(message, describeException(std::current_exception()), StackTrace::current());
}

/// Deletes the existing files of the rows on the pool, off the event loop; yields how many went.
QFuture<int> deleteFiles(QList<Mmo> rows)
{
    // The list is moved into the lambda, so the pool task owns its rows and does not depend on the
    // caller's copy.
    return QtConcurrent::run([rows = std::move(rows)] { return ImageStore::deleteFiles(rows).deleted; });
}

} // namespace

CleanupService::CleanupService(IPatientRepository &patients, IMmoRepository &mmos, QString imageStoreDirectory,
                               Clock clock)
    : m_patients(patients)
    , m_mmos(mmos)
    , m_imageStoreDirectory(std::move(imageStoreDirectory))
    , m_clock(std::move(clock))
{
}

QCoro::Task<Result<void>> CleanupService::run()
{
    // The two state steps run before the age step, so a done order of four days is normally
    // counted as done and not as old.
    co_await _deleteTemporaryCopies();
    co_await _deleteAckedPatients();
    co_await _deleteDonePatients();
    co_await _deleteOldPatients();
    co_return co_await TempService::cleanup();
}

QCoro::Task<> CleanupService::_deleteTemporaryCopies()
{
    try {
        const QDir store(m_imageStoreDirectory);
        // The check for an empty path matters: QDir takes an empty path as the current directory,
        // and the loop below would then delete matching files there.
        if (m_imageStoreDirectory.isEmpty() || !store.exists())
            co_return;
        int deleted = 0;
        // Only the folder itself is listed, not its subfolders. Hidden and system files are asked
        // for explicitly, since QDir leaves them out otherwise.
        const QStringList names = store.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            if (ImageStore::isTemporaryCopy(name) && QFile::remove(store.filePath(name)))
                ++deleted;
        }
        if (deleted > 0) {
            LogService::i(QStringLiteral("CleanupService: deleted ") + QString::number(deleted)
                          + QStringLiteral(" unfinished image copy file(s)"));
        }
    } catch (...) {
        logFailure(QStringLiteral("CleanupService: failed to delete unfinished image copies"));
    }
}

QCoro::Task<> CleanupService::_deleteAckedPatients()
{
    co_await _deleteFinishedPatients(PatientState::mmoexportDelete, QStringLiteral(" acked patient record(s)"),
                                     QStringLiteral("orphaned file(s)"),
                                     QStringLiteral("CleanupService: failed to clean up acked patients"));
}

QCoro::Task<> CleanupService::_deleteDonePatients()
{
    co_await _deleteFinishedPatients(PatientState::done, QStringLiteral(" done patient(s)"), QStringLiteral("file(s)"),
                                     QStringLiteral("CleanupService: failed to delete done patients"));
}

QCoro::Task<> CleanupService::_deleteFinishedPatients(PatientState state, QString ordersText, QString filesText,
                                                      QString failureText)
{
    try {
        // One statement per kind instead of three per order: a start after thousands of
        // finished orders must not keep the window waiting.
        const QList<Mmo> images = co_await m_mmos.getByPatientState(state);
        // This has to finish before the orders are deleted. If the order deletion then throws, the
        // rows remain, and a later run skips the files that are already gone.
        const int files = co_await deleteFiles(images);
        // The image rows go with the orders through the cascading reference.
        const int orders = co_await m_patients.deleteByState(state);
        // With no orders deleted nothing is logged. Two done orders with five files read "deleted
        // 2 done patient(s), 5 file(s)".
        if (orders > 0) {
            LogService::i(QStringLiteral("CleanupService: deleted ") + QString::number(orders) + ordersText
                          + filePart(files, filesText));
        }
    } catch (...) {
        logFailure(failureText);
    }
}

QCoro::Task<> CleanupService::_deleteOldPatients()
{
    try {
        // The age is 3 * 24 * 60 * 60 = 259200 elapsed seconds, not calendar days. The clock is
        // read once, so the image query and the order deletion use the same limit; a second
        // reading could delete orders whose files were never looked up.
        const QDateTime cutoff = m_clock().addSecs(-MaxAgeSeconds);
        const QList<Mmo> images = co_await m_mmos.getByPatientCreatedUntil(cutoff);
        const int files = co_await deleteFiles(images);
        // Orders without a creation time stay; image rows go with their orders.
        const int deleted = co_await m_patients.deleteCreatedUntil(cutoff);
        if (deleted > 0) {
            LogService::i(QStringLiteral("CleanupService: deleted ") + QString::number(deleted)
                          + QStringLiteral(" patient(s) older than ") + QString::number(MaxAgeDays)
                          + QStringLiteral(" days") + filePart(files, QStringLiteral("file(s)")));
        }
    } catch (...) {
        logFailure(QStringLiteral("CleanupService: failed to delete old patients"));
    }
}

