#include "workflow/settings_service.h"

#include "domain/repositories/i_settings_repository.h"

SettingsService::SettingsService(ISettingsRepository *repository)
    : m_repository(repository)
{
}

// The service lives as long as the composition root, so `this` outlives these tasks.
QCoro::Task<Setting> SettingsService::get()
{
    if (m_cache)
        co_return Setting(*m_cache);
    Setting setting = co_await m_repository->getOrDefault();
    m_cache = setting;
    co_return setting;
}

QCoro::Task<> SettingsService::save(PartialSetting setting)
{
    co_await m_repository->save(std::move(setting));
    m_cache.reset();
}
