#include "ui/app/orderly_stop.h"

#include "foundation/log/log_service.h"
#include "workflow/processing_service.h"
#include "workflow/watchdog_service.h"
#include "api/api_server.h"
#include "peers/vdds/exchanges_in_progress.h"
#include "peers/vdds/vdds_service.h"
#include "domain/repositories/i_patient_repository.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>

OrderlyStop::OrderlyStop(ApiServer &api, ProcessingService &processing, WatchdogService &watchdog,
                         VddsService &vdds, IPatientRepository &orders, std::chrono::milliseconds grace,
                         std::chrono::milliseconds settleTime, std::chrono::milliseconds pollInterval)
    : m_api(api)
    , m_processing(processing)
    , m_watchdog(watchdog)
    , m_vdds(vdds)
    , m_orders(orders)
    , m_grace(grace)
    , m_settleTime(settleTime)
    , m_pollInterval(pollInterval)
{
}

QCoro::Task<> OrderlyStop::drain()
{
    _stopAccepting();
    co_await _waitForQuiet(m_grace);
    if (m_finished || _isQuiet()) {
        m_finished = true;
        co_return;
    }
    _logInterrupted(m_vdds.exchangesInProgress());
    // The interrupted exchanges end with the interrupted text as their error, which their
    // callers record on the order as any other; the requests waiting for them are answered
    // now, and whatever they make afterwards is not sent.
    m_vdds.interruptAll();
    m_api.answerUnfinished();
    co_await _waitForQuiet(m_settleTime);
    m_finished = true;
}

QCoro::Task<> OrderlyStop::_waitForQuiet(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!m_finished && !_isQuiet() && !deadline.hasExpired())
        co_await QCoro::sleepFor(m_pollInterval);
}

void OrderlyStop::finishNow()
{
    if (m_finished)
        return;
    m_finished = true;
    _stopAccepting();
    for (const ExchangeInProgress &exchange : _takeInterrupted()) {
        // Queued on the store's thread now; the store runs it before it closes.
        QCoro::Task<> write = m_orders.setError(exchange.orderId, VddsService::interruptedText(exchange.exchange));
        Q_UNUSED(write);
    }
    m_api.answerUnfinished();
}

void OrderlyStop::_stopAccepting()
{
    if (m_stoppedAccepting)
        return;
    m_stoppedAccepting = true;
    // The watchdog would start the loop again.
    m_watchdog.stop();
    // Only its timer: a pass in progress goes on and is waited for.
    QCoro::Task<> stopped = m_processing.stop();
    Q_UNUSED(stopped);
    m_api.close();
}

bool OrderlyStop::_isQuiet() const
{
    return m_api.requestsInProgress() == 0 && m_vdds.exchangesInProgress().isEmpty() && !m_processing.isPolling();
}

QList<ExchangeInProgress> OrderlyStop::_takeInterrupted()
{
    const QList<ExchangeInProgress> interrupted = m_vdds.exchangesInProgress();
    _logInterrupted(interrupted);
    for (const ExchangeInProgress &exchange : interrupted) {
        if (!exchange.filePath.isEmpty())
            QFile::remove(exchange.filePath);
    }
    return interrupted;
}

void OrderlyStop::_logInterrupted(const QList<ExchangeInProgress> &interrupted)
{
    for (const ExchangeInProgress &exchange : interrupted)
        LogService::w(QStringLiteral("Velmora stopping: %1 of order %2 interrupted")
                          .arg(exchange.exchange, exchange.orderId));
}
