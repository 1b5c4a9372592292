#include "peers/vdds/program_run.h"

#include <QCoroSignal>
#include <QFileInfo>

namespace {

// A child killed because its run was abandoned has been sent SIGKILL (TerminateProcess on
// Windows), so reaping it takes moments; the bound only guards against a process stuck in
// the kernel.
constexpr int ReapWaitMs = 5000;

} // namespace

ProgramRun::ProgramRun(QString program, QStringList arguments, std::chrono::milliseconds noticeAfter)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
{
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setStandardInputFile(QProcess::nullDevice());
    // Velmora's own working directory is C:\Windows when it is started with the session.
    if (const QFileInfo file(m_program); file.isAbsolute())
        m_process.setWorkingDirectory(file.absolutePath());
    m_notice.setSingleShot(true);
    m_notice.setInterval(noticeAfter);
    m_waitLimit.setSingleShot(true);

    connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // A crash has no exit code of its own on Unix; it must still count as a failed run.
        const int code = status == QProcess::CrashExit && exitCode == 0 ? -1 : exitCode;
        _finish({Outcome::Kind::Exited, code, {}});
    });
    // QProcess reports a program that does not exist only through errorOccurred, never
    // through finished, so waiting for started() or finished() alone would hang.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            _finish({Outcome::Kind::FailedToStart, 0, m_process.errorString()});
    });
    connect(&m_notice, &QTimer::timeout, this, &ProgramRun::stillRunning);
    connect(&m_waitLimit, &QTimer::timeout, this, [this] {
        m_waitOver = true;
        Q_EMIT settled();
    });
}

ProgramRun::~ProgramRun()
{
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(ReapWaitMs);
    }
}

QCoro::Task<ProgramRun::Outcome> ProgramRun::run(std::chrono::milliseconds waitLimit)
{
    m_notice.start();
    m_waitLimit.start(waitLimit);
    m_process.start(m_program, m_arguments);
    // Failing to start can be reported inside start() already.
    if (!m_outcome)
        co_await qCoro(this, &ProgramRun::settled);
    m_waitLimit.stop();
    if (!m_outcome)
        co_return Outcome{Outcome::Kind::StillRunning, 0, {}};
    co_return Outcome(*m_outcome);
}

void ProgramRun::stopWaiting()
{
    if (m_outcome || m_waitOver || !m_waitLimit.isActive())
        return;
    m_waitLimit.stop();
    m_waitOver = true;
    Q_EMIT settled();
}

void ProgramRun::_finish(Outcome outcome)
{
    if (m_outcome)
        return;
    m_notice.stop();
    m_waitLimit.stop();
    m_outcome = std::move(outcome);
    if (!m_waitOver)
        Q_EMIT settled();
    Q_EMIT ended();
}
