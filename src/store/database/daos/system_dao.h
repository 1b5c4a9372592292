#pragma once

#include "domain/entities/partial_system.h"
#include "domain/entities/system.h"
#include "store/database/watch_subscription.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class AppDatabase;

/// Every statement on the `systems` table (imaging systems). Failures are thrown as
/// DatabaseError; counts are the rows the statement changed.
class SystemDao
{
public:
    explicit SystemDao(AppDatabase *database);

    /// All systems, in no particular order.
    QCoro::Task<QList<System>> getAll();
    /// Exact, case-sensitive match of the key name.
    QCoro::Task<std::optional<System>> getByBvs(QString bvs);
    /// The systems not hidden, in no particular order.
    QCoro::Task<QList<System>> getActive();
    /// Inserts the given columns (pk_uuid, bvs and name must be given); when a row with the
    /// same pk_uuid exists, sets the given columns of that row instead and keeps the absent
    /// ones. Returns the row id of the inserted or updated row.
    QCoro::Task<qint64> upsert(PartialSystem system);
    QCoro::Task<int> deleteByUuid(QString uuid);
    QCoro::Task<int> setHidden(QString uuid, bool hidden);

    using ListHandler = std::function<void(QList<System>)>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    /// Streams all systems: the list at once and again after every change of the table.
    /// Callbacks run on the thread of `context`, from which this must be called.
    WatchSubscription watchAll(QObject *context, ListHandler onList, ErrorHandler onError = {});

private:
    AppDatabase *m_database;
};
