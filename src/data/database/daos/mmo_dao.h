#pragma once

#include "data/database/tables/mmo.h"
#include "data/database/tables/partial_mmo.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class AppDatabase;

/// Every statement on the `mmos` table (images of orders). Failures are thrown as
/// DatabaseError; counts are the rows the statement changed.
class MmoDao
{
public:
    explicit MmoDao(AppDatabase *database);

    /// Inserts the given columns; pk_uuid and patient_uuid must be given. Returns the row id.
    QCoro::Task<qint64> insertMmo(PartialMmo mmo);
    /// The image rows of the order, in no particular order.
    QCoro::Task<QList<Mmo>> getByPatient(QString patientUuid);
    QCoro::Task<int> deleteByPatient(QString patientUuid);
    /// Sets file_path (NULL clears it).
    QCoro::Task<int> updateImagePath(QString uuid, std::optional<QString> path);

private:
    AppDatabase *m_database;
};
