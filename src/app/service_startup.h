#pragma once

#include "core/errors/result.h"

#include <QCoroTask>

class ServiceContainer;

/// Brings the background services up in their fixed order; runs once the log is ready.
class ServiceStartup
{
public:
    explicit ServiceStartup(ServiceContainer &container);

    QCoro::Task<Result<void>> run();

private:
    ServiceContainer &m_container;
};
