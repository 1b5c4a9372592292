#pragma once

#include "domain/entities/partial_setting.h"
#include "domain/entities/setting.h"

#include <QCoroTask>

/// The settings row. Failing statements are thrown as DatabaseError.
class ISettingsRepository
{
public:
    virtual ~ISettingsRepository() = default;

    /// The settings row; creates it first (id 1, search_day_offset 0, the rest NULL)
    /// when there is none.
    virtual QCoro::Task<Setting> getOrDefault() = 0;
    /// Writes the given columns of row 1 (inserting it if missing); returns the row id.
    virtual QCoro::Task<qint64> save(PartialSetting setting) = 0;
};
