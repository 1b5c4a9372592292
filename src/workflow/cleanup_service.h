#pragma once

#include "foundation/errors/result.h"
#include "domain/entities/patient_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

class IMmoRepository;
class IPatientRepository;

/// Removes finished and stale orders with their image files, once per program start before
/// anything else works on the orders: acknowledged orders, orders finished without images,
/// and every order created 3 days ago or earlier. It also removes copies into the image store
/// that an interrupted run left unfinished, and finally cleans the temp directory.
class CleanupService
{
public:
    /// Orders created this long ago or earlier are removed whatever their state.
    static constexpr qint64 MaxAgeDays = 3;
    static constexpr qint64 MaxAgeSeconds = MaxAgeDays * 24 * 60 * 60;

    using Clock = std::function<QDateTime()>;

    /// `imageStoreDirectory` is the image store folder; `clock` gives the current time.
    CleanupService(IPatientRepository &patients, IMmoRepository &mmos, QString imageStoreDirectory,
                   Clock clock = &QDateTime::currentDateTime);

    /// Runs every step in turn. Each step logs and swallows its own failures; only a failure
    /// of the temp directory cleanup at the end is returned.
    QCoro::Task<Result<void>> run();

private:
    QCoro::Task<> _deleteTemporaryCopies();
    QCoro::Task<> _deleteAckedPatients();
    QCoro::Task<> _deleteDonePatients();
    /// Removes every order in `state` with its image files and rows, then logs the count.
    QCoro::Task<> _deleteFinishedPatients(PatientState state, QString ordersText, QString filesText,
                                          QString failureText);
    QCoro::Task<> _deleteOldPatients();

    IPatientRepository &m_patients;
    IMmoRepository &m_mmos;
    QString m_imageStoreDirectory;
    Clock m_clock;
};
