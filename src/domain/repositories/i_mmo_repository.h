#pragma once

#include "data/database/tables/mmo.h"
#include "data/database/tables/partial_mmo.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

/// The image rows of the orders. Failing statements are thrown as DatabaseError.
class IMmoRepository
{
public:
    virtual ~IMmoRepository() = default;

    /// Inserts the image row under a fresh UUID v4 key (any key in `mmo` is replaced);
    /// `patientUuid` must be given. Returns the new key.
    virtual QCoro::Task<QString> create(PartialMmo mmo) = 0;
    virtual QCoro::Task<QList<Mmo>> getByPatient(QString patientUuid) = 0;
    virtual QCoro::Task<> deleteByPatient(QString patientUuid) = 0;
    /// Sets the exported file's path (NULL clears it).
    virtual QCoro::Task<> updateImagePath(QString uuid, std::optional<QString> path) = 0;
};
