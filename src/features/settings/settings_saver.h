#pragma once

#include "core/errors/result.h"
#include "core/platform/blocking_io.h"
#include "features/settings/settings_form.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ISystemRepository;
class SettingsService;

/// Writes what the settings page holds: the settings row, then the Sidexis system when a
/// station name is set and both mailboxes are existing files. Touches no widget, so a save
/// runs to its end even when the page is left meanwhile.
class SettingsSaver
{
public:
    /// Makes the key of a new system.
    using IdGenerator = std::function<QString()>;

    SettingsSaver(SettingsService &settings, ISystemRepository &systems, BlockingIo io = BlockingIo(),
                  IdGenerator newId = {});

    /// The key of the Sidexis system written, none when no system was written; or the
    /// failure of a write (the settings row stays written when the system write fails).
    QCoro::Task<Result<std::optional<QString>>> save(SettingsForm form);

private:
    static QCoro::Task<Result<std::optional<QString>>> _save(SettingsService *settings, ISystemRepository *systems,
                                                             BlockingIo io, QString systemId, SettingsForm form);

    SettingsService &m_settings;
    ISystemRepository &m_systems;
    BlockingIo m_io;
    IdGenerator m_newId;
};
