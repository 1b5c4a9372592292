#pragma once

#include "domain/entities/partial_setting.h"
#include "domain/entities/setting.h"

#include <QCoroTask>

#include <optional>

class AppDatabase;

/// Every statement on the `settings` table, whose one row has id 1. Failures are thrown
/// as DatabaseError.
class SettingsDao
{
public:
    explicit SettingsDao(AppDatabase *database);

    /// Row 1, or none.
    QCoro::Task<std::optional<Setting>> getSetting();
    /// Inserts row 1 with the given columns or, when it exists, sets only the given
    /// columns. The id is always 1, whatever the record says. Returns the row id.
    QCoro::Task<qint64> save(PartialSetting setting);

private:
    AppDatabase *m_database;
};
