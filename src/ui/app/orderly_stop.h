#pragma once

#include <QCoroTask>
#include <QList>

#include <chrono>

class ApiServer;
class IPatientRepository;
class ProcessingService;
class VddsService;
class WatchdogService;
struct ExchangeInProgress;

/// How the running services end their work when the program stops: no new connections and
/// no new processing; the requests and exchanges in progress get up to `grace` to end. Then
/// every exchange still running is interrupted, which its caller records as the order's
/// error text (its program goes on by itself), and every request still open is answered
/// 503, so that neither the PVS nor the staff are left without word of it; the interrupted
/// work gets `settleTime` to record that.
class OrderlyStop
{
public:
    static constexpr std::chrono::seconds DefaultGrace{10};
    static constexpr std::chrono::seconds DefaultSettleTime{2};

    OrderlyStop(ApiServer &api, ProcessingService &processing, WatchdogService &watchdog, VddsService &vdds,
                IPatientRepository &orders, std::chrono::milliseconds grace = DefaultGrace,
                std::chrono::milliseconds settleTime = DefaultSettleTime,
                std::chrono::milliseconds pollInterval = std::chrono::milliseconds(50));

    /// Stops accepting, waits for the work in progress, then settles what is left. Call once;
    /// the object must outlive the task. Once `finishNow` has run, the task ends without
    /// touching the services.
    QCoro::Task<> drain();
    /// Settles what is left at once, for a stop that cannot wait (the end of the session):
    /// the requests still open are answered 503, and the exchanges still running are
    /// recorded as their orders' error texts (queued on the order store, which writes them
    /// before it closes) and their files removed; they are not resumed, as the services
    /// they would return to are going. Does nothing once the drain has settled.
    void finishNow();

    /// Whether the work has been settled, by the drain or by `finishNow`.
    bool isFinished() const { return m_finished; }

private:
    void _stopAccepting();
    QCoro::Task<> _waitForQuiet(std::chrono::milliseconds limit);
    bool _isQuiet() const;
    /// Logs the interrupted exchanges and removes their files; returns them.
    QList<ExchangeInProgress> _takeInterrupted();
    static void _logInterrupted(const QList<ExchangeInProgress> &interrupted);

    ApiServer &m_api;
    ProcessingService &m_processing;
    WatchdogService &m_watchdog;
    VddsService &m_vdds;
    IPatientRepository &m_orders;
    std::chrono::milliseconds m_grace;
    std::chrono::milliseconds m_settleTime;
    std::chrono::milliseconds m_pollInterval;
    bool m_stoppedAccepting = false;
    bool m_finished = false;
};
