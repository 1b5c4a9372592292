#pragma once

#include "domain/entities/partial_system.h"
#include "domain/entities/system.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

/// The imaging systems. Failing statements are thrown as DatabaseError.
class ISystemRepository
{
public:
    virtual ~ISystemRepository() = default;

    virtual QCoro::Task<QList<System>> getAll() = 0;
    /// Exact, case-sensitive match of the key name.
    virtual QCoro::Task<std::optional<System>> getByBvs(QString bvs) = 0;
    /// The systems not switched off.
    virtual QCoro::Task<QList<System>> getActive() = 0;
    /// Inserts the system or, when its key exists, updates the given columns only.
    /// Returns the row id.
    virtual QCoro::Task<qint64> upsert(PartialSystem system) = 0;
    /// Deletes the system by key; fails while orders still reference it.
    virtual QCoro::Task<> remove(QString uuid) = 0;
};
