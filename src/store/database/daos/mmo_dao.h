#pragma once

#include "store/database/sql_value.h"
#include "domain/entities/mmo.h"
#include "domain/entities/partial_mmo.h"
#include "domain/entities/partial_patient.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class AppDatabase;
struct sqlite3;

/// Every statement on the `mmos` table (images of orders). Failures are thrown as
/// DatabaseError; counts are the rows the statement changed.
class MmoDao
{
public:
    explicit MmoDao(AppDatabase *database);

    /// Inserts the given columns; pk_uuid and patient_uuid must be given. Returns the row id.
    QCoro::Task<qint64> insertMmo(PartialMmo mmo);
    /// Inserts the image row (pk_uuid and patient_uuid given) and, with `order`, first that
    /// order (see PatientDao::insertPatient), in one transaction: both rows or none. When an
    /// image row with the key exists already, nothing is written and the key of that row's
    /// order is returned; none means the rows were inserted now.
    QCoro::Task<std::optional<QString>> insertMmoOnce(PartialMmo mmo, std::optional<PartialPatient> order);
    /// The image rows of the order, in no particular order.
    QCoro::Task<QList<Mmo>> getByPatient(QString patientUuid);
    QCoro::Task<int> deleteByPatient(QString patientUuid);
    /// The image rows of every order whose state text equals `state`, in no particular order.
    QCoro::Task<QList<Mmo>> getByPatientState(QString state);
    /// The image rows of every order with a creation time not later than `cutoff`.
    QCoro::Task<QList<Mmo>> getByPatientCreatedUntil(QDateTime cutoff);
    /// Sets file_path (NULL clears it).
    QCoro::Task<int> updateImagePath(QString uuid, std::optional<QString> path);
    /// Sets served_at of these rows to `at`.
    QCoro::Task<int> markServed(QStringList uuids, QDateTime at);
    /// In one transaction: when the order has rows with a file whose served_at is NULL,
    /// inserts a copy of the order under `newKey` in `state` (visible, without error text,
    /// created `at`) and moves those rows to it. Returns how many rows moved; with none
    /// nothing is written.
    QCoro::Task<int> moveUnservedToCopy(QString patientUuid, QString newKey, QString state, QDateTime at);

private:
    static void insertRow(sqlite3 *db, const PartialMmo &mmo);
    /// The image rows a SELECT of all columns finds, its parameters bound in order.
    QCoro::Task<QList<Mmo>> _select(const char *sql, QList<SqlValue> values);

    AppDatabase *m_database;
};
