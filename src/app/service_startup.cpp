#include "app/service_startup.h"

#include "app/service_container.h"
#include "core/services/settings_service.h"

ServiceStartup::ServiceStartup(ServiceContainer &container)
    : m_container(container)
{
}

QCoro::Task<Result<void>> ServiceStartup::run()
{
    // Reading the settings opens the order store: a new data directory gets its database
    // with the schema and the default settings row here. A failure to open it is thrown
    // and ends the start-up.
    co_await m_container.settingsService().get();
    co_return Ok();
}
