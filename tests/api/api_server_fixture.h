/*
 * Gives the API tests a complete service stack over the test database and an ApiServer that is
 * reached through real sockets. A test first prepares its data, then calls `startServer`, which
 * saves the key and port before starting, and sends requests with `get`; `TearDown` stops the
 * server. Tests that construct their own server leave `m_server` empty and must not call `get`.
 */
#pragma once

#include "workflow/order_intake.h"
#include "workflow/patient_state_machine.h"
#include "workflow/settings_service.h"
#include "peers/sidexis/sidexis_service.h"
#include "peers/vdds/vdds_service.h"
#include "peers/vdds/vdds_stage3_processor.h"
#include "api/api_server.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/settings_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "store/database/database_test.h"
#include "api/http_test_client.h"

#include <memory>
#include <optional>

namespace api_testing {

/// A real database and a real ApiServer on a free loopback-reachable port.
class ApiServerTest : public database_testing::DatabaseTest
{
protected:
    // Members are initialised in the order of their declaration, and later ones take references to
    // earlier ones, so a new service has to be declared after everything it uses.
    ApiServerTest()
        : m_settingsRepository(&db().settingsDao())
        , m_settings(&m_settingsRepository)
        , m_systemRepository(&db().systemDao())
        , m_patientRepository(&db().patientDao())
        , m_mmoRepository(&db().mmoDao())
        , m_stateMachine(m_patientRepository)
        , m_sidexis(m_settings)
        , m_stage3(m_vdds, m_systemRepository, m_mmoRepository, m_stateMachine, m_settings)
        , m_intake(m_patientRepository, m_systemRepository, m_mmoRepository, m_vdds, m_sidexis, m_stateMachine,
                   m_stage3)
    {
    }

    // Runs after failed assertions too, so a test that returns early still has its server stopped.
    void TearDown() override
    {
        if (m_server)
            run(m_server->stop());
    }

    /// Stores the key (nullopt = NULL) and port 0 (any free port), then starts the server.
    ApiServer &startServer(std::optional<QString> apiKey, ISystemRepository *systems = nullptr, HttpLimits limits = {})
    {
        PartialSetting setting;
        setting.apiKey = apiKey;
        setting.apiPort = 0;
        run(m_settings.save(setting));
        m_server = std::make_unique<ApiServer>(&m_patientRepository, systems ? systems : &m_systemRepository,
                                               &m_mmoRepository, &m_intake, &m_stateMachine, &m_settings,
                                               std::chrono::seconds(5), limits);
        // The callbacks read the flags on each call, so a test can change them while the server
        // runs.
        const Result<void> started =
            run(m_server->start([this] { return m_processingRunning; }, [this] { return m_sidexisRunning; }));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns a reference.
        EXPECT_TRUE(started.isOk()) << started.error().toString().toStdString();
        return *m_server;
    }

    std::optional<HttpAnswer> get(const QByteArray &path, const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        return fetch(m_server->port(), "GET", path, headers);
    }

    SettingsRepositoryImpl m_settingsRepository;
    SettingsService m_settings;
    SystemRepositoryImpl m_systemRepository;
    PatientRepositoryImpl m_patientRepository;
    MmoRepositoryImpl m_mmoRepository;
    PatientStateMachine m_stateMachine;
    VddsService m_vdds;
    SidexisService m_sidexis;
    VddsStage3Processor m_stage3;
    OrderIntake m_intake;
    bool m_processingRunning = true;
    bool m_sidexisRunning = true;
    // Declared last and therefore destroyed first: the server holds pointers to the members above.
    std::unique_ptr<ApiServer> m_server;
};

} // namespace api_testing
