#pragma once

#include "domain/entities/partial_patient.h"
#include "domain/entities/patient.h"
#include "store/database/watch_subscription.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class AppDatabase;
struct sqlite3;

/// Every statement on the `patients` table (orders). Failures are thrown as DatabaseError;
/// counts are the rows the statement changed.
class PatientDao
{
public:
    explicit PatientDao(AppDatabase *database);

    QCoro::Task<std::optional<Patient>> getByUuid(QString uuid);
    /// Orders whose state text equals `state`, in no particular order.
    QCoro::Task<QList<Patient>> getByState(QString state);
    /// As getByState, with every portrait left out (none).
    QCoro::Task<QList<Patient>> getByStateWithoutPortrait(QString state);
    /// The keys of the orders whose state text equals `state`, in no particular order.
    QCoro::Task<QStringList> getKeysByState(QString state);
    /// Inserts the given columns; pk_uuid, state, bvs, patid, lastname and firstname must be
    /// given. Returns the new row id.
    QCoro::Task<qint64> insertPatient(PartialPatient patient);
    /// The insert of insertPatient as one statement on the worker's connection, for a job
    /// that writes more than this table in one transaction.
    static void insertRow(sqlite3 *db, const PartialPatient &patient);
    /// Sets the state text and clears errortext to "".
    QCoro::Task<int> updateState(QString uuid, QString state);
    /// Sets errortext (NULL clears it) and nothing else.
    QCoro::Task<int> setError(QString uuid, std::optional<QString> text);
    QCoro::Task<int> updateHidden(QString uuid);
    QCoro::Task<int> updateBvs(QString uuid, QString bvs);
    /// Deletes the order; the count does not include image rows removed with it.
    QCoro::Task<int> deleteByUuid(QString uuid);
    QCoro::Task<int> deleteByBvs(QString bvs);
    /// Deletes every order whose state text equals `state`; the count is of orders only.
    QCoro::Task<int> deleteByState(QString state);
    /// Deletes every order with a creation time not later than `cutoff` (none: never);
    /// the count is of orders only.
    QCoro::Task<int> deleteCreatedUntil(QDateTime cutoff);

    using ListHandler = std::function<void(QList<Patient>)>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    /// Streams the orders not hidden, newest first (no creation time last): the list at
    /// once and again after every change of the table. Callbacks run on the thread of
    /// `context`, from which this must be called.
    WatchSubscription watchAll(QObject *context, ListHandler onList, ErrorHandler onError = {});
    /// As watchAll, hidden orders included.
    WatchSubscription watchAllIncludingHidden(QObject *context, ListHandler onList,
                                              ErrorHandler onError = {});

private:
    AppDatabase *m_database;
};
