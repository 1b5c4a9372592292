#pragma once

#include "foundation/errors/result.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>

class AutoUpdater;
class ServiceContainer;
class ShellState;

/// Brings the background services up in their fixed order once the log is ready, and
/// restarts them on request (the settings screen's "Dienste neu starten").
class ServiceStartup
{
public:
    static constexpr std::chrono::seconds UpdateCheckInterval{86400};
    /// How long a taken API port's holder has to answer whether it is another Velmora.
    static constexpr std::chrono::milliseconds PortHolderWait{2000};

    /// `portHolderWait`: see PortHolderWait.
    ServiceStartup(ServiceContainer &container, AutoUpdater &updater, QUrl updateFeedUrl,
                   std::chrono::milliseconds portHolderWait = PortHolderWait);

    /// What the window says when the API port is held by the Velmora of another session (of
    /// another Windows user at this workstation).
    static QString otherSessionText(int port);

    /// The start-up sequence. A failing API start is logged and kept as the shell's API start
    /// error and the sequence goes on; any other failing step ends it. Service errors and
    /// warnings are shown in the shell's banner for as long as the shell exists. After such a
    /// failure it may run again (the splash's "Erneut versuchen"): the steps before the failing
    /// one are repeated and change nothing the second time.
    QCoro::Task<Result<void>> run(ShellState *shell);
    /// Stops the processing loop, the watchdog, the Sidexis inbox and the API, then starts
    /// them again (the API with the settings read anew). When the API cannot start, the
    /// other services run all the same and its failure is returned.
    QCoro::Task<Result<void>> restartServices();

private:
    QCoro::Task<Result<void>> _run(ShellState *shell);
    /// Starts the API server. Err with the text the failure is shown with ("Exception: …" for
    /// the server's own failures) and the failure itself as its cause.
    QCoro::Task<Result<void>> _startApi();
    /// The text an API start failure is shown with: the failure's own, unless the configured
    /// port is held by another Velmora, which then says so.
    QCoro::Task<QString> _apiFailureText(AppError failure);
    void _subscribe(ShellState *shell);

    ServiceContainer &m_container;
    AutoUpdater &m_updater;
    QUrl m_updateFeedUrl;
    std::chrono::milliseconds m_portHolderWait;
};
