#include "app/service_startup.h"

#include "app/service_container.h"
#include "core/services/cleanup_service.h"
#include "core/services/processing_service.h"
#include "core/services/settings_service.h"
#include "core/services/temp_service.h"

ServiceStartup::ServiceStartup(ServiceContainer &container)
    : m_container(container)
{
}

QCoro::Task<Result<void>> ServiceStartup::run()
{
    const Result<void> tempReady = co_await TempService::initialize(m_container.layout().root());
    if (tempReady.isErr())
        co_return tempReady;
    const Result<void> tempCleaned = co_await TempService::cleanup();
    if (tempCleaned.isErr())
        co_return tempCleaned;

    // Reading the settings opens the order store: a new data directory gets its database
    // with the schema and the default settings row here. A failure to open it is thrown
    // and ends the start-up.
    co_await m_container.settingsService().get();

    // Finished and stale orders go before anything else works on the orders.
    const Result<void> cleaned = co_await m_container.cleanupService().run();
    if (cleaned.isErr())
        co_return cleaned;

    m_container.processingService().start();
    co_return Ok();
}
