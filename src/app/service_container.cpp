/*
 * Builds the database, the repositories and the services on first use and owns the one instance of
 * each. An accessor calls the accessors of what it needs: asking for the state machine first
 * creates the patient repository and, through it, the database. The destructor undoes this in
 * reverse order of dependency.
 */
#include "app/service_container.h"

#include "core/services/patient_state_machine.h"
#include "core/services/settings_service.h"
#include "data/database/app_database.h"
#include "data/repositories/mmo_repository_impl.h"
#include "data/repositories/patient_repository_impl.h"
#include "data/repositories/settings_repository_impl.h"
#include "data/repositories/system_repository_impl.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Runs the factory only while the slot is empty. The returned reference holds until the destructor
// resets the slot; if the factory throws, the slot stays empty and the next call tries again.
template <typename T, typename Factory>
T &createOnce(std::unique_ptr<T> &slot, Factory &&create)
{
    if (!slot)
        slot = create();
    return *slot;
}

} // namespace

ServiceContainer::ServiceContainer(DataLayout layout)
    : m_layout(std::move(layout))
{
}

ServiceContainer::~ServiceContainer()
{
    // Users before what they were built from; the database goes last.
    m_stateMachine.reset();
    m_settingsService.reset();
    m_systemRepository.reset();
    m_mmoRepository.reset();
    m_patientRepository.reset();
    m_settingsRepository.reset();
    // Null when no accessor ever needed the database; closing must not create one.
    if (m_database)
        m_database->close();
    m_database.reset();
}

AppDatabase &ServiceContainer::database()
{
    return createOnce(m_database, [this] {
        // The path is passed as a callable that captures a copy of it, so the directory is created
        // when the callable runs, not when it is built.
        return std::make_unique<AppDatabase>([file = m_layout.databaseFile()] {
            QDir().mkpath(QFileInfo(file).absolutePath());
            return file;
        });
    });
}

ISettingsRepository &ServiceContainer::settingsRepository()
{
    // The repository keeps working on a DAO reached through the database, so the database must
    // outlive it.
    return createOnce(m_settingsRepository,
                      [this] { return std::make_unique<SettingsRepositoryImpl>(&database().settingsDao()); });
}

IPatientRepository &ServiceContainer::patientRepository()
{
    return createOnce(m_patientRepository,
                      [this] { return std::make_unique<PatientRepositoryImpl>(&database().patientDao()); });
}

IMmoRepository &ServiceContainer::mmoRepository()
{
    return createOnce(m_mmoRepository, [this] { return std::make_unique<MmoRepositoryImpl>(&database().mmoDao()); });
}

ISystemRepository &ServiceContainer::systemRepository()
{
    return createOnce(m_systemRepository,
                      [this] { return std::make_unique<SystemRepositoryImpl>(&database().systemDao()); });
}

SettingsService &ServiceContainer::settingsService()
{
    return createOnce(m_settingsService, [this] { return std::make_unique<SettingsService>(&settingsRepository()); });
}

PatientStateMachine &ServiceContainer::stateMachine()
{
    return createOnce(m_stateMachine, [this] { return std::make_unique<PatientStateMachine>(patientRepository()); });
}
