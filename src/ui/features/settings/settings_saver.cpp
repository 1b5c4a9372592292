/*
 * Saves in a fixed order: the settings row, the two mailbox checks, then the system row if the
 * form allows it. save() picks the system key and hands everything to the static _save(), where an
 * exception from any step becomes an Err result instead of leaving the task.
 */
#include "ui/features/settings/settings_saver.h"

#include "workflow/settings_service.h"
#include "domain/repositories/i_system_repository.h"
#include "ui/features/settings/path_check.h"
#include "ui/features/settings/sidexis_shortfall.h"

#include <QUuid>

// An empty newId is replaced by random UUIDs, so save() can call m_newId unchecked.
SettingsSaver::SettingsSaver(SettingsService &settings, ISystemRepository &systems, BlockingIo io, IdGenerator newId)
    : m_settings(settings)
    , m_systems(systems)
    , m_io(std::move(io))
    , m_newId(newId ? std::move(newId) : IdGenerator([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }))
{
}

QCoro::Task<Result<SavedSettings>> SettingsSaver::save(SettingsForm form)
{
    // The saver goes with its page, the services it writes through stay: the task holds
    // only the latter.
    QString systemId = form.sidexisSystemId ? *form.sidexisSystemId : m_newId();
    return _save(&m_settings, &m_systems, m_io, std::move(systemId), std::move(form));
}

// The form, key and io come by value so that the coroutine owns them across its waits; both
// services must outlive the task.
QCoro::Task<Result<SavedSettings>> SettingsSaver::_save(SettingsService *settings, ISystemRepository *systems,
                                                        BlockingIo io, QString systemId, SettingsForm form)
{
    try {
        QCoro::Task<> savingSettings = settings->save(form.settingRow());
        co_await std::move(savingSettings);

        // Trimmed as in sidexisRow(), so the path checked is the path written.
        QCoro::Task<bool> checkingInbox = PathCheck::isFile(io, form.inboxPath.trimmed());
        const bool inboxExists = co_await std::move(checkingInbox);
        QCoro::Task<bool> checkingOutbox = PathCheck::isFile(io, form.outboxPath.trimmed());
        const bool outboxExists = co_await std::move(checkingOutbox);
        // Still a success, as the settings row is already written at this point.
        if (!form.writesSidexisSystem(inboxExists && outboxExists))
            co_return Ok(SavedSettings{std::nullopt, SidexisShortfall::describe(form, inboxExists, outboxExists)});

        const PartialSystem row = form.sidexisRow(systemId);
        QCoro::Task<qint64> savingSystem = systems->upsert(row);
        co_await std::move(savingSystem);
        co_return Ok(SavedSettings{row.pkUuid.value(), std::nullopt});
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        co_return Err(AppError(describeException(failure), std::nullopt, failure));
    }
}
