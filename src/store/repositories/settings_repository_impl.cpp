/*
 * Reads and saves the settings, and makes sure a read finds a row by storing one first if there is
 * none.
 */
#include "store/repositories/settings_repository_impl.h"

#include "store/database/daos/settings_dao.h"
#include "store/database/database_error.h"

SettingsRepositoryImpl::SettingsRepositoryImpl(SettingsDao *dao)
    : m_dao(dao)
{
}

QCoro::Task<Setting> SettingsRepositoryImpl::getOrDefault()
{
    return _getOrDefault(m_dao);
}

QCoro::Task<qint64> SettingsRepositoryImpl::save(PartialSetting setting)
{
    return m_dao->save(std::move(setting));
}

// Static with the DAO as a parameter, so the coroutine can resume even if the repository object is
// gone; the DAO must still exist.
QCoro::Task<Setting> SettingsRepositoryImpl::_getOrDefault(SettingsDao *dao)
{
    const std::optional<Setting> stored = co_await dao->getSetting();
    if (stored)
        co_return *stored;

    // The program's own row searches from today (0), not from the column default 30.
    PartialSetting defaults;
    defaults.id = 1;
    defaults.searchDayOffset = 0;
    co_await dao->save(std::move(defaults));

    // Read back instead of built here, so that columns left unset come as the database stored
    // them.
    std::optional<Setting> created = co_await dao->getSetting();
    if (!created)
        throw DatabaseError(QStringLiteral("The settings row is missing after it was created"));
    co_return std::move(*created);
}
