#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>

class ProgramRun;

/// Owns the exchange programs Velmora has started until they have ended. An exchange stops
/// waiting for a program that has run for the exchange's whole wait; such a program is left
/// to itself (never killed), listed in the log once and reported through `programHangs`
/// until the last one of its imaging system has ended (`programsEnded`). The programs still
/// running when Velmora stops are logged by path.
class ExchangePrograms : public QObject
{
    Q_OBJECT

public:
    using Clock = QDateTime (*)();

    explicit ExchangePrograms(Clock now = &QDateTime::currentDateTime, QObject *parent = nullptr);
    /// Logs the programs that still run (once, also when `logStillRunning` came first).
    ~ExchangePrograms() override;

    /// A new, not yet started run, owned here.
    ProgramRun *create(QString program, QStringList arguments, std::chrono::milliseconds noticeAfter);
    /// The exchange is done with `run`, which has ended or failed to start.
    void release(ProgramRun *run);
    /// The exchange `exchangeName` of the system `systemKey` stopped waiting for `run`, which
    /// still runs.
    void abandon(ProgramRun *run, const QString &systemKey, const QString &exchangeName);
    /// Whether a program of this system was given up on and still runs.
    bool hangs(const QString &systemKey) const { return m_hungSince.contains(systemKey); }
    /// Ends the wait of every exchange that waits for its program now (see
    /// ProgramRun::stopWaiting).
    void stopWaiting();
    /// The paths of the programs that still run, in start order.
    QStringList stillRunning() const;
    /// Logs each program that still runs, at Velmora's stop.
    void logStillRunning();

Q_SIGNALS:
    /// The first abandoned program of the system still runs, given up on at `since`.
    void programHangs(QString systemKey, QDateTime since);
    /// The last abandoned program of the system has ended.
    void programsEnded(QString systemKey);

private:
    void _abandonedEnded(ProgramRun *run, const QString &systemKey);

    Clock m_now;
    QList<QPointer<ProgramRun>> m_runs;
    QHash<QString, QDateTime> m_hungSince;
    QHash<QString, int> m_hungCount;
    bool m_stopLogged = false;
};
