/*
 * Clears leftovers in a fixed sequence: unfinished image copies, orders in two finished states,
 * orders past the maximum age, then the temporary files. The order passes load orders by state,
 * delete their files before their rows and log one summary. Each pass catches and logs its own
 * exceptions, so a failure in one does not keep the next from running; the result returned is that
 * of TempService::cleanup() alone.
 */
#include "core/services/cleanup_service.h"

#include "core/log/log_service.h"
#include "core/services/image_store.h"
#include "core/services/temp_service.h"
#include "domain/entities/patient_state.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The optional end of a summary line: 3 and "file(s)" give ", 3 file(s)", while a count of 0 gives
// nothing.
QString filePart(int count, const QString &noun)
{
    return count > 0 ? QStringLiteral(", ") + QString::number(count) + QLatin1Char(' ') + noun : QString();
}

// Call it only inside a catch block: std::current_exception() is null elsewhere.
void logFailure(const QString &message)
{
    LogService::e(message, describeException(std::current_exception()), StackTrace::current());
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
        // An empty path would make QDir mean the working directory, so it ends the pass before
        // anything is listed.
        if (m_imageStoreDirectory.isEmpty() || !store.exists())
            co_return;
        int deleted = 0;
        const QStringList names = store.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            // The name is tested first, so other files in the store are left alone. A copy that
            // cannot be removed is not counted, and the loop goes on.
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

// The texts are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<> CleanupService::_deleteFinishedPatients(PatientState state, QString ordersText, QString filesText,
                                                      QString failureText)
{
    // The try spans the whole loop: the first failure ends the pass without a summary, and the
    // orders not yet reached keep their state for a later run.
    try {
        const QList<Patient> orders = co_await m_patients.getByState(state);
        int files = 0;
        for (const Patient &order : orders) {
            // Runs while the image rows still exist, since it is given their repository to work
            // with.
            files += co_await ImageStore::deleteFilesOf(&m_mmos, order.pkUuid);
            co_await m_mmos.deleteByPatient(order.pkUuid);
            co_await m_patients.remove(order.pkUuid);
        }
        if (!orders.isEmpty()) {
            // The first text brings its own leading space, the second gets one from filePart(): 2
            // done orders with 3 files log "deleted 2 done patient(s), 3 file(s)".
            LogService::i(QStringLiteral("CleanupService: deleted ") + QString::number(orders.size()) + ordersText
                          + filePart(files, filesText));
        }
    } catch (...) {
        logFailure(failureText);
    }
}

QCoro::Task<> CleanupService::_deleteOldPatients()
{
    try {
        // Taken once, so that all states are measured against the same moment.
        const QDateTime cutoff = m_clock().addSecs(-MaxAgeSeconds);
        int deleted = 0;
        int files = 0;
        // Goes through the states without regard to progress: here age alone decides.
        for (const PatientState state : allPatientStates) {
            const QList<Patient> orders = co_await m_patients.getByState(state);
            for (const Patient &order : orders) {
                // An order without a creation time has no known age and is kept. One created
                // exactly at the cutoff is deleted, one created a second later stays.
                if (!order.createdAt || *order.createdAt > cutoff)
                    continue;
                files += co_await ImageStore::deleteFilesOf(&m_mmos, order.pkUuid);
                // The image rows go with the order through the cascading reference.
                co_await m_patients.remove(order.pkUuid);
                ++deleted;
            }
        }
        if (deleted > 0) {
            LogService::i(QStringLiteral("CleanupService: deleted ") + QString::number(deleted)
                          + QStringLiteral(" patient(s) older than ") + QString::number(MaxAgeDays)
                          + QStringLiteral(" days") + filePart(files, QStringLiteral("file(s)")));
        }
    } catch (...) {
        logFailure(QStringLiteral("CleanupService: failed to delete old patients"));
    }
}

