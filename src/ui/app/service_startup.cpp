#include "ui/app/service_startup.h"

#include "ui/app/service_container.h"
#include "ui/app/shell_state.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/auto_updater.h"
#include "workflow/cleanup_service.h"
#include "workflow/processing_failures.h"
#include "workflow/processing_service.h"
#include "workflow/reachability_service.h"
#include "workflow/settings_service.h"
#include "workflow/temp_service.h"
#include "workflow/watchdog_service.h"
#include "api/api_server.h"
#include "api/velmora_health_probe.h"
#include "peers/sidexis/sidexis_inbox_service.h"
#include "peers/vdds/vdds_init_service.h"
#include "ui/features/orders/staff_error_text.h"

#include <QPointer>

namespace {

/// The text a failure is shown with: "Exception: …" for the failures the services raise.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        return QStringLiteral("Exception: ") + error.toString();
    } catch (...) {
        return describeException(failure);
    }
}

} // namespace

ServiceStartup::ServiceStartup(ServiceContainer &container, AutoUpdater &updater, QUrl updateFeedUrl,
                               std::chrono::milliseconds portHolderWait)
    : m_container(container)
    , m_updater(updater)
    , m_updateFeedUrl(std::move(updateFeedUrl))
    , m_portHolderWait(portHolderWait)
{
}

QString ServiceStartup::otherSessionText(int port)
{
    return QStringLiteral("Die REST-API läuft bereits in einer anderen Velmora-Sitzung auf diesem Rechner (Port %1). "
                          "Aufträge der Praxissoftware gehen dorthin.")
        .arg(port);
}

QCoro::Task<Result<void>> ServiceStartup::run(ShellState *shell)
{
    // A failed start-up leaves the splash up saying why, until it is run again; the log says
    // why as well.
    try {
        Result<void> started = co_await _run(shell);
        if (started.isErr())
            LogService::e(QStringLiteral("Service start-up failed"), started.error().toString());
        co_return started;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        LogService::e(QStringLiteral("Service start-up failed"), describeException(failure), StackTrace::current());
        co_return Err(AppError(describeException(failure), std::nullopt, failure));
    }
}

QCoro::Task<Result<void>> ServiceStartup::_run(ShellState *shell)
{
    const QPointer<ShellState> shellGuard(shell);

    const Result<void> tempReady = co_await TempService::initialize(m_container.layout().root());
    if (tempReady.isErr())
        co_return tempReady;
    const Result<void> tempCleaned = co_await TempService::cleanup();
    if (tempCleaned.isErr())
        co_return tempCleaned;

    // Reading the settings opens the order store (a new data directory gets its schema and
    // the default settings row here); a store that cannot be opened throws and ends the
    // start-up.
    co_await m_container.settingsService().get();
    co_await m_container.vddsInitService().initialize();

    // Finished and stale orders go before anything else works on the orders.
    const Result<void> cleaned = co_await m_container.cleanupService().run();
    if (cleaned.isErr())
        co_return cleaned;

    ProcessingService &processing = m_container.processingService();
    WatchdogService &watchdog = m_container.watchdogService();
    SidexisInboxService &sidexisInbox = m_container.sidexisInboxService();

    const Result<void> apiStarted = co_await _startApi();
    if (apiStarted.isErr()) {
        LogService::e(QStringLiteral("ApiServer: ") + apiStarted.error().message(), std::nullopt,
                      StackTrace::current());
        const QString text = co_await _apiFailureText(apiStarted.error());
        if (shellGuard)
            shellGuard->setApiStartError(text);
    }

    processing.start();
    watchdog.start();
    sidexisInbox.start();

    if (shellGuard)
        _subscribe(shellGuard.data());

    m_updater.setFeedUrl(m_updateFeedUrl);
    m_updater.setScheduledCheckInterval(UpdateCheckInterval);

    // Last: the window shows what it finds, and nothing else waits for it.
    m_container.reachabilityService().start();
    co_return Ok();
}

QCoro::Task<Result<void>> ServiceStartup::restartServices()
{
    ProcessingService &processing = m_container.processingService();
    WatchdogService &watchdog = m_container.watchdogService();
    SidexisInboxService &sidexisInbox = m_container.sidexisInboxService();
    ApiServer &api = m_container.apiServer();

    co_await processing.stop();
    watchdog.stop();
    sidexisInbox.stop();
    co_await api.stop();

    const Result<void> apiStarted = co_await _startApi();

    // Orders keep being processed without the API: a port that cannot be bound must not stop
    // the bridge's other half.
    processing.start();
    sidexisInbox.start();
    watchdog.start();
    LogService::i(QStringLiteral("Services neu gestartet"));
    if (apiStarted.isErr()) {
        LogService::e(QStringLiteral("ApiServer: ") + apiStarted.error().message());
        const QString text = co_await _apiFailureText(apiStarted.error());
        co_return Err(AppError(text, std::nullopt, apiStarted.error().cause()));
    }
    co_return Ok();
}

QCoro::Task<QString> ServiceStartup::_apiFailureText(AppError failure)
{
    const Setting setting = co_await m_container.settingsService().get();
    const int port = setting.apiPort.value_or(ApiServer::DefaultPort);
    // Port 0 lets the system choose, so it cannot be held by anyone.
    const bool heldByVelmora = port > 0 && port <= 65535
        && co_await VelmoraHealthProbe::answersOn(static_cast<quint16>(port), m_portHolderWait);
    if (heldByVelmora) {
        LogService::i(QStringLiteral("ApiServer: port %1 is served by the Velmora of another session").arg(port));
        co_return otherSessionText(port);
    }
    co_return failure.message();
}

QCoro::Task<Result<void>> ServiceStartup::_startApi()
{
    ProcessingService *processing = &m_container.processingService();
    SidexisInboxService *sidexisInbox = &m_container.sidexisInboxService();
    std::function<bool()> isProcessingRunning = [processing] { return processing->isRunning(); };
    std::function<bool()> isSidexisInboxRunning = [sidexisInbox] { return sidexisInbox->isRunning(); };
    try {
        const Result<void> started =
            co_await m_container.apiServer().start(std::move(isProcessingRunning), std::move(isSidexisInboxRunning));
        if (started.isErr()) {
            co_return Err(AppError(QStringLiteral("Exception: ") + started.error().toString(), std::nullopt,
                                   std::make_exception_ptr(started.error())));
        }
        co_return Ok();
    } catch (...) {
        // Foreign code failed: the settings store, or Qt itself.
        const std::exception_ptr failure = std::current_exception();
        co_return Err(AppError(failureText(failure), std::nullopt, failure));
    }
}

void ServiceStartup::_subscribe(ShellState *shell)
{
    // The shell is the context of each connection: they end with it, and nothing is changed
    // on a shell that is gone.
    // Banners hold conditions: a failure shows once, and goes when its source says it is over.
    ProcessingFailures &failures = m_container.processingFailures();
    QObject::connect(&failures, &ProcessingFailures::failureStarted, shell, [shell](const ProcessingError &error) {
        shell->setBanner({error.patientName + QStringLiteral(": ") + StaffErrorText::sentence(error.message),
                          BannerSeverity::error, BannerSource::processing, error.orderKey, error.message});
    });
    QObject::connect(&failures, &ProcessingFailures::failureEnded, shell,
                     [shell](const QString &orderKey) { shell->endBanner(BannerSource::processing, orderKey); });
    WatchdogService &watchdog = m_container.watchdogService();
    QObject::connect(&watchdog, &WatchdogService::warnings, shell, [shell](const QString &text) {
        shell->setBanner({text, BannerSeverity::warning, BannerSource::watchdog});
    });
    QObject::connect(&watchdog, &WatchdogService::passSucceeded, shell,
                     [shell] { shell->endBanner(BannerSource::watchdog); });
    SidexisInboxService &sidexisInbox = m_container.sidexisInboxService();
    QObject::connect(&sidexisInbox, &SidexisInboxService::warnings, shell, [shell](const QString &text) {
        shell->setBanner({text, BannerSeverity::warning, BannerSource::sidexisInbox});
    });
    QObject::connect(&sidexisInbox, &SidexisInboxService::passSucceeded, shell,
                     [shell] { shell->endBanner(BannerSource::sidexisInbox); });
}
