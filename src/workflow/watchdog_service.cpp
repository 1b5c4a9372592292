/*
 * Polls two services from a repeating timer and starts the ones it finds stopped. `start` creates
 * the timer, each timeout runs `_check`, and `stop` deletes the timer again. A check ends either
 * with a warning per restarted service or, when nothing had to be done, with `passSucceeded`.
 */
#include "workflow/watchdog_service.h"

#include "foundation/errors/stack_trace.h"
#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "domain/services/i_periodic_service.h"

#include <QTimer>

WatchdogService::WatchdogService(IPeriodicService &processing, IPeriodicService &sidexisInbox,
                                 std::chrono::milliseconds period, QObject *parent)
    : QObject(parent)
    , m_processing(processing)
    , m_sidexisInbox(sidexisInbox)
    , m_period(period)
{
}

WatchdogService::~WatchdogService() = default;

void WatchdogService::start()
{
    delete m_timer; // a second start must not leave two timers behind
    m_timer = new QTimer(this);
    m_timer->setInterval(m_period);
    connect(m_timer, &QTimer::timeout, this, &WatchdogService::_check);
    m_timer->start();
    LogService::i(QStringLiteral("WatchdogService started"));
}

void WatchdogService::stop()
{
    // Deleting the timer clears the QPointer, so `isRunning` turns false and a repeated `stop`
    // deletes null.
    delete m_timer;
    LogService::i(QStringLiteral("WatchdogService stopped"));
}

void WatchdogService::_check()
{
    // A service that throws while starting ends this check; the next tick tries again.
    bool allRunning = true;
    // One try covers both services: if the first `start` throws, the second service is not looked
    // at until the next tick.
    try {
        if (!m_processing.isRunning()) {
            allRunning = false;
            LogService::w(QStringLiteral("WatchdogService: ProcessingService not running – restarting"));
            m_processing.start();
            // Comes after `start` returns, so a restart that throws is logged but never announced
            // as done.
            _warn(QStringLiteral("Hintergrundservice wurde automatisch neu gestartet."));
        }
        if (!m_sidexisInbox.isRunning()) {
            allRunning = false;
            LogService::w(QStringLiteral("WatchdogService: SidexisInboxService not running – restarting"));
            m_sidexisInbox.start();
            _warn(QStringLiteral("SIDEXIS-Dienst wurde automatisch neu gestartet."));
        }
    } catch (...) {
        allRunning = false;
        LogService::e(QStringLiteral("WatchdogService: restart failed"), describeException(std::current_exception()),
                      StackTrace::current());
    }
    if (allRunning)
        Q_EMIT passSucceeded();
}

void WatchdogService::_warn(const QString &text)
{
    Q_EMIT warnings(text);
}
