#pragma once

#include "domain/repositories/i_settings_repository.h"

class SettingsDao;

/// ISettingsRepository over SettingsDao: creates the default row on first read.
class SettingsRepositoryImpl : public ISettingsRepository
{
public:
    explicit SettingsRepositoryImpl(SettingsDao *dao);

    QCoro::Task<Setting> getOrDefault() override;
    QCoro::Task<qint64> save(PartialSetting setting) override;

private:
    static QCoro::Task<Setting> _getOrDefault(SettingsDao *dao);

    SettingsDao *m_dao;
};
