#pragma once

#include "foundation/platform/data_layout.h"
#include "store/database/watch_subscription.h"

#include <QString>

#include <memory>

class ApiServer;
class NavigationIndex;
class OrderIntake;
class ProcessingErrorFeed;
class ProcessingFailures;
class AppDatabase;
class CleanupService;
class ProcessingService;
class ReachabilityService;
class SidexisInboxService;
class SidexisService;
class VddsInitService;
class WatchdogService;
class VddsService;
class VddsStage3Processor;
class VddsStage4Processor;
class IMmoRepository;
class IPatientRepository;
class ISettingsRepository;
class ISystemRepository;
class PatientStateMachine;
class SettingsService;

/// The composition root: creates each service on its first request, hands it its
/// collaborators, shares it with everyone who asks, and tears everything down in
/// reverse dependency order (the database is closed last).
class ServiceContainer
{
public:
    /// `registryFile` is the VDDS-media registry file the imaging systems are listed in (see
    /// VddsRegistryFile); tests keep one in their own folder.
    ServiceContainer(DataLayout layout, QString registryFile);
    ~ServiceContainer();

    ServiceContainer(const ServiceContainer &) = delete;
    ServiceContainer &operator=(const ServiceContainer &) = delete;

    const DataLayout &layout() const { return m_layout; }

    AppDatabase &database();
    ISettingsRepository &settingsRepository();
    IPatientRepository &patientRepository();
    IMmoRepository &mmoRepository();
    ISystemRepository &systemRepository();
    SettingsService &settingsService();
    PatientStateMachine &stateMachine();
    VddsService &vddsService();
    SidexisService &sidexisService();
    VddsInitService &vddsInitService();
    CleanupService &cleanupService();
    VddsStage3Processor &stage3Processor();
    /// How orders reach their imaging systems, for the REST API and the orders screen.
    OrderIntake &orderIntake();
    /// The image store folder ("images" in the data directory); not created here.
    const QString &imageStoreDirectory() const { return m_imageStoreDirectory; }
    VddsStage4Processor &stage4Processor();
    ProcessingService &processingService();
    SidexisInboxService &sidexisInboxService();
    /// Also creates the Sidexis inbox service, which it watches with the processing loop.
    WatchdogService &watchdogService();
    ApiServer &apiServer();
    /// The processing loop's failures as conditions: each passed on once, ended when its
    /// order has no error any more.
    ProcessingFailures &processingFailures();
    /// Whether the visible imaging systems can be reached; told of every change of the
    /// systems table. Not started here.
    ReachabilityService &reachabilityService();
    /// The processing loop's new failures for the screens.
    ProcessingErrorFeed &processingErrorFeed();
    /// Which page the shell shows (0 at first).
    NavigationIndex &navigationIndex();

private:
    /// Deletes an entry once it has ended its work: the API stops listening, the periodic
    /// services stop their timers and close their streams.
    struct EndingWorkFirst
    {
        void operator()(ApiServer *server) const;
        void operator()(ReachabilityService *service) const;
        void operator()(SidexisInboxService *service) const;
    };

    DataLayout m_layout;
    QString m_registryFile;
    QString m_imageStoreDirectory;
    // Each entry is declared after everything it is created from, so that the members are
    // destroyed in reverse dependency order: users go before what they use, the API stops
    // listening and the periodic services stop before the services and repositories they
    // call go, and the database (whose destructor closes it after the statements already
    // queued) goes last.
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<ISettingsRepository> m_settingsRepository;
    std::unique_ptr<IPatientRepository> m_patientRepository;
    std::unique_ptr<IMmoRepository> m_mmoRepository;
    std::unique_ptr<ISystemRepository> m_systemRepository;
    std::unique_ptr<SettingsService> m_settingsService;
    std::unique_ptr<PatientStateMachine> m_stateMachine;
    std::unique_ptr<VddsService> m_vddsService;
    std::unique_ptr<SidexisService> m_sidexisService;
    std::unique_ptr<VddsInitService> m_vddsInitService;
    std::unique_ptr<CleanupService> m_cleanupService;
    std::unique_ptr<VddsStage3Processor> m_stage3Processor;
    std::unique_ptr<OrderIntake> m_orderIntake;
    std::unique_ptr<VddsStage4Processor> m_stage4Processor;
    std::unique_ptr<ProcessingService> m_processingService;
    std::unique_ptr<SidexisInboxService, EndingWorkFirst> m_sidexisInboxService;
    std::unique_ptr<WatchdogService> m_watchdogService;
    std::unique_ptr<ReachabilityService, EndingWorkFirst> m_reachabilityService;
    /// Calls the reachability service: cancelled before it goes.
    WatchSubscription m_reachabilitySystemsWatch;
    std::unique_ptr<ApiServer, EndingWorkFirst> m_apiServer;
    std::unique_ptr<ProcessingFailures> m_processingFailures;
    std::unique_ptr<ProcessingErrorFeed> m_processingErrorFeed;
    std::unique_ptr<NavigationIndex> m_navigationIndex;
};
