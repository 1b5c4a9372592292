#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class IPeriodicService;

/// Checks every period that the processing loop and the Sidexis inbox poller run, starts
/// whichever it finds stopped, logs that and publishes a warning text for the shell.
class WatchdogService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultPeriod{std::chrono::seconds(30)};

    /// The services are not owned and must outlive the watchdog.
    WatchdogService(IPeriodicService &processing, IPeriodicService &sidexisInbox,
                    std::chrono::milliseconds period = DefaultPeriod, QObject *parent = nullptr);
    ~WatchdogService() override;

    /// Starts the check timer; the first check comes one period later.
    void start();
    /// Stops the check timer; no check runs until the next `start`.
    void stop();

    bool isRunning() const { return m_timer != nullptr; }

Q_SIGNALS:
    /// A service was found stopped and started again.
    void warnings(const QString &text);
    /// A check found every service running.
    void passSucceeded();

private:
    void _check();
    void _warn(const QString &text);

    IPeriodicService &m_processing;
    IPeriodicService &m_sidexisInbox;
    std::chrono::milliseconds m_period;
    QPointer<QTimer> m_timer;
};
