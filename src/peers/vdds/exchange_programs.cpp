#include "peers/vdds/exchange_programs.h"

#include "foundation/log/log_service.h"
#include "peers/vdds/program_run.h"

#include <QDir>

ExchangePrograms::ExchangePrograms(Clock now, QObject *parent)
    : QObject(parent)
    , m_now(now)
{
}

ExchangePrograms::~ExchangePrograms()
{
    logStillRunning();
}

ProgramRun *ExchangePrograms::create(QString program, QStringList arguments, std::chrono::milliseconds noticeAfter)
{
    auto *run = new ProgramRun(std::move(program), std::move(arguments), noticeAfter);
    run->setParent(this);
    m_runs.append(run);
    return run;
}

void ExchangePrograms::release(ProgramRun *run)
{
    m_runs.removeAll(run);
    // The exchange may be resumed from within the run's own signal.
    run->deleteLater();
}

void ExchangePrograms::abandon(ProgramRun *run, const QString &systemKey, const QString &exchangeName)
{
    // The program was started with the exchange file only; the patient stays out of the log.
    LogService::w(QStringLiteral("%1: %2 still running, not waited for any more (BVS %3)")
                      .arg(exchangeName, QDir::toNativeSeparators(run->program()), systemKey));
    // The notice of a long run would list it a second time.
    disconnect(run, &ProgramRun::stillRunning, nullptr, nullptr);
    connect(run, &ProgramRun::ended, this, [this, run, systemKey] { _abandonedEnded(run, systemKey); });
    if (++m_hungCount[systemKey] == 1) {
        const QDateTime since = m_now();
        m_hungSince.insert(systemKey, since);
        Q_EMIT programHangs(systemKey, since);
    }
}

void ExchangePrograms::stopWaiting()
{
    // Each exchange resumes from within the call and may release its run meanwhile.
    const QList<QPointer<ProgramRun>> runs = m_runs;
    for (const QPointer<ProgramRun> &run : runs) {
        if (run)
            run->stopWaiting();
    }
}

QStringList ExchangePrograms::stillRunning() const
{
    QStringList paths;
    for (const QPointer<ProgramRun> &run : m_runs) {
        if (run && run->isRunning())
            paths.append(QDir::toNativeSeparators(run->program()));
    }
    return paths;
}

void ExchangePrograms::logStillRunning()
{
    if (m_stopLogged)
        return;
    m_stopLogged = true;
    for (const QString &path : stillRunning())
        LogService::w(QStringLiteral("VDDS exchange program still running at stop: ") + path);
}

void ExchangePrograms::_abandonedEnded(ProgramRun *run, const QString &systemKey)
{
    LogService::i(QStringLiteral("VDDS exchange program ended after it was given up on: ")
                  + QDir::toNativeSeparators(run->program()));
    release(run);
    if (--m_hungCount[systemKey] > 0)
        return;
    m_hungCount.remove(systemKey);
    m_hungSince.remove(systemKey);
    Q_EMIT programsEnded(systemKey);
}
