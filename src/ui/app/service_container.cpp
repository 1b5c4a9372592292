/*
 * Builds the program's services lazily and wires them to one another. An accessor hands its slot
 * and a factory to createOnce; the factory calls the accessors of what the service needs, so one
 * request pulls in the whole chain below it. Creation order therefore depends on who asks first,
 * while destruction follows the member order in the header, so a new service's member must stand
 * after those its factory uses. The factories of the processing failures and the reachability
 * service also connect signals before the object is handed out.
 */
#include "ui/app/service_container.h"

#include "ui/app/navigation_index.h"
#include "ui/app/processing_error_feed.h"

#include "workflow/cleanup_service.h"
#include "workflow/order_intake.h"
#include "workflow/patient_state_machine.h"
#include "workflow/processing_failures.h"
#include "workflow/processing_service.h"
#include "workflow/reachability_service.h"
#include "workflow/settings_service.h"
#include "workflow/watchdog_service.h"
#include "api/api_server.h"
#include "store/database/app_database.h"
#include "store/database/tables/patients.h"
#include "store/database/daos/system_dao.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/settings_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "peers/sidexis/sidexis_inbox_service.h"
#include "peers/sidexis/sidexis_service.h"
#include "peers/vdds/exchange_programs.h"
#include "peers/vdds/vdds_init_service.h"
#include "peers/vdds/vdds_service.h"
#include "peers/vdds/vdds_stage3_processor.h"
#include "peers/vdds/vdds_stage4_processor.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Returns the object in the slot, creating it first if the slot is empty. The slot stays empty
// while the factory runs, so two services that need each other would recurse without end, and
// after a factory that throws the next call tries again. There is no lock: calls must not overlap
// on different threads.
template <typename T, typename Deleter, typename Factory>
T &createOnce(std::unique_ptr<T, Deleter> &slot, Factory &&create)
{
    // The factory's unique_ptr has the default deleter, which does not convert to EndingWorkFirst;
    // passing on the raw pointer lets one helper fill both kinds of slot.
    if (!slot)
        slot.reset(create().release());
    return *slot;
}

} // namespace

// The image store directory is read from m_layout, as the parameter is already moved from by then;
// this relies on m_layout being declared first.
ServiceContainer::ServiceContainer(DataLayout layout, QString registryFile)
    : m_layout(std::move(layout))
    , m_registryFile(std::move(registryFile))
    , m_imageStoreDirectory(m_layout.imageStoreDirectory())
{
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares them forward.
ServiceContainer::~ServiceContainer() = default;

// unique_ptr calls its deleter only for a filled slot, so the pointer is not checked, and an API
// that was never requested is not created just to be closed.
void ServiceContainer::EndingWorkFirst::operator()(ApiServer *server) const
{
    server->close();
    delete server;
}

void ServiceContainer::EndingWorkFirst::operator()(ReachabilityService *service) const
{
    service->dispose();
    delete service;
}

void ServiceContainer::EndingWorkFirst::operator()(SidexisInboxService *service) const
{
    service->dispose();
    delete service;
}

AppDatabase &ServiceContainer::database()
{
    return createOnce(m_database, [this] {
        // The database gets a callable instead of a path: the folder is made when the callable
        // runs, not here. The path itself is captured by value now.
        return std::make_unique<AppDatabase>([file = m_layout.databaseFile()] {
            QDir().mkpath(QFileInfo(file).absolutePath());
            return file;
        });
    });
}

ISettingsRepository &ServiceContainer::settingsRepository()
{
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

VddsService &ServiceContainer::vddsService()
{
    return createOnce(m_vddsService, [] { return std::make_unique<VddsService>(); });
}

SidexisService &ServiceContainer::sidexisService()
{
    return createOnce(m_sidexisService, [this] { return std::make_unique<SidexisService>(settingsService()); });
}

VddsInitService &ServiceContainer::vddsInitService()
{
    return createOnce(m_vddsInitService, [this] {
        return std::make_unique<VddsInitService>(m_registryFile, systemRepository(),
                                                 patientRepository(), mmoRepository());
    });
}

CleanupService &ServiceContainer::cleanupService()
{
    return createOnce(m_cleanupService, [this] {
        return std::make_unique<CleanupService>(patientRepository(), mmoRepository(), m_imageStoreDirectory);
    });
}

VddsStage3Processor &ServiceContainer::stage3Processor()
{
    return createOnce(m_stage3Processor, [this] {
        // The language leaves open which argument is evaluated first; that does not matter, as
        // each accessor fills its own slot.
        return std::make_unique<VddsStage3Processor>(vddsService(), systemRepository(), mmoRepository(),
                                                     stateMachine(), settingsService());
    });
}

VddsStage4Processor &ServiceContainer::stage4Processor()
{
    return createOnce(m_stage4Processor, [this] {
        return std::make_unique<VddsStage4Processor>(vddsService(), systemRepository(), mmoRepository(),
                                                     stateMachine(), m_imageStoreDirectory,
                                                     ForeignFile(m_layout.root(), m_layout.tempDirectory()));
    });
}

OrderIntake &ServiceContainer::orderIntake()
{
    return createOnce(m_orderIntake, [this] {
        return std::make_unique<OrderIntake>(patientRepository(), systemRepository(), mmoRepository(), vddsService(),
                                             sidexisService(), stateMachine(), stage3Processor());
    });
}

// The list holds plain pointers: the container keeps owning the stage 4 processor, whose member
// stands before the processing service's and so outlives it.
ProcessingService &ServiceContainer::processingService()
{
    return createOnce(m_processingService, [this] {
        // The loop exports images only; fetching image information is started by hand.
        return std::make_unique<ProcessingService>(patientRepository(), QList<IStageProcessor *>{&stage4Processor()},
                                                   stateMachine());
    });
}

SidexisInboxService &ServiceContainer::sidexisInboxService()
{
    return createOnce(m_sidexisInboxService, [this] {
        return std::make_unique<SidexisInboxService>(patientRepository(), systemRepository(), mmoRepository(),
                                                     stateMachine(), m_imageStoreDirectory);
    });
}

WatchdogService &ServiceContainer::watchdogService()
{
    return createOnce(m_watchdogService, [this] {
        return std::make_unique<WatchdogService>(processingService(), sidexisInboxService());
    });
}

ApiServer &ServiceContainer::apiServer()
{
    return createOnce(m_apiServer, [this] {
        return std::make_unique<ApiServer>(&patientRepository(), &systemRepository(), &mmoRepository(),
                                           &orderIntake(), &stateMachine(), &settingsService());
    });
}

ProcessingFailures &ServiceContainer::processingFailures()
{
    return createOnce(m_processingFailures, [this] {
        auto failures = std::make_unique<ProcessingFailures>(processingService(), patientRepository());
        // The failures object is the connection's context, so the connection ends with it and the
        // captured raw pointer is not used afterwards. The capture hides the unique_ptr of the
        // same name, which keeps the ownership and is returned below.
        QObject::connect(&database(), &AppDatabase::tablesChanged, failures.get(),
                         [failures = failures.get()](const QStringList &tables) {
                             // A change that names only other tables, such as the systems table,
                             // causes no recheck.
                             if (tables.contains(QLatin1String(Patients::tableName)))
                                 failures->recheck();
                         });
        return failures;
    });
}

ReachabilityService &ServiceContainer::reachabilityService()
{
    return createOnce(m_reachabilityService, [this] {
        auto service = std::make_unique<ReachabilityService>(systemRepository());
        // Every delivery asks for a check, the first one too; before the start nothing is checked.
        ReachabilityService *changed = service.get();
        // The captured pointer stays valid when createOnce puts the object into its slot, since
        // only the ownership changes hands.
        m_reachabilitySystemsWatch = database().systemDao().watchAll(
            changed, [changed](const QList<System> &) { changed->systemsChanged(); });
        // An exchange program that does not answer makes its system unreachable until it ends.
        const ExchangePrograms *programs = &vddsService().programs();
        // The service is the receiver, so these connections end by themselves when it is deleted,
        // unlike the watch above, which the container has to hold.
        QObject::connect(programs, &ExchangePrograms::programHangs, changed, &ReachabilityService::programHangs);
        QObject::connect(programs, &ExchangePrograms::programsEnded, changed, &ReachabilityService::programsEnded);
        return service;
    });
}

// Asking for the feed also creates the failures and, through them, the processing service with its
// stage 4 processor.
ProcessingErrorFeed &ServiceContainer::processingErrorFeed()
{
    return createOnce(m_processingErrorFeed,
                      [this] { return std::make_unique<ProcessingErrorFeed>(processingFailures()); });
}

NavigationIndex &ServiceContainer::navigationIndex()
{
    return createOnce(m_navigationIndex, [] { return std::make_unique<NavigationIndex>(); });
}
