#pragma once

#include "domain/entities/partial_setting.h"
#include "domain/entities/setting.h"

#include <QCoroTask>

#include <optional>

class ISettingsRepository;

/// The application settings with a cache: `get` reads the row once (creating the default
/// row on a new database), `save` writes and empties the cache so the next `get` sees the
/// stored row.
class SettingsService
{
public:
    explicit SettingsService(ISettingsRepository *repository);

    QCoro::Task<Setting> get();
    QCoro::Task<> save(PartialSetting setting);

private:
    ISettingsRepository *m_repository;
    std::optional<Setting> m_cache;
};
