#pragma once

#include "foundation/errors/result.h"

#include <QCoroTask>

#include <functional>

class ShellState;

/// The steps the shell's state runs: on creation the log service, then the service start-up,
/// each awaited before the next; later, on request, the restart of the services. A step
/// fails by returning an error or by throwing.
struct StartupSteps
{
    std::function<QCoro::Task<Result<void>>()> initializeLog;
    /// Gets the shell so that it can report the API start error and feed the banner; the
    /// shell may be gone by the time it reports.
    std::function<QCoro::Task<Result<void>>(ShellState *shell)> startServices;
    /// Empty: nothing to restart.
    std::function<QCoro::Task<Result<void>>()> restartServices = {};
};
