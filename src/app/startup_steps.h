#pragma once

#include "core/errors/result.h"

#include <QCoroTask>

#include <functional>

/// The two steps the shell's start-up runs before it is ready, each awaited before the next:
/// the log service, then the service start-up. A step fails by returning an error or by throwing.
struct StartupSteps
{
    std::function<QCoro::Task<Result<void>>()> initializeLog;
    std::function<QCoro::Task<Result<void>>()> startServices;
};
