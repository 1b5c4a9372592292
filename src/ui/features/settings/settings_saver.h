#pragma once

#include "foundation/errors/result.h"
#include "foundation/platform/blocking_io.h"
#include "ui/features/settings/settings_form.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ISystemRepository;
class SettingsService;

/// What a save wrote.
struct SavedSettings
{
    /// The key of the Sidexis system written; none when no system was written.
    std::optional<QString> sidexisSystemId;
    /// Why the Sidexis system was not written although a mailbox path is filled in, in words
    /// for the user; none otherwise.
    std::optional<QString> sidexisShortfall;
};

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

    /// What was written; or the failure of a write (the settings row stays written when the
    /// system write fails).
    QCoro::Task<Result<SavedSettings>> save(SettingsForm form);

private:
    static QCoro::Task<Result<SavedSettings>> _save(SettingsService *settings, ISystemRepository *systems,
                                                    BlockingIo io, QString systemId, SettingsForm form);

    SettingsService &m_settings;
    ISystemRepository &m_systems;
    BlockingIo m_io;
    IdGenerator m_newId;
};
