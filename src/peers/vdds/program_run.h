#pragma once

#include <QCoroTask>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

/// One run of an external program, awaited without blocking the event loop. The program is
/// started directly (no command shell) with Velmora's environment, in its own folder when it
/// is given by an absolute path (imaging programs load their files relative to it), else in
/// Velmora's working directory; its output is discarded so it can never block on a full
/// pipe. A program that cannot be started ends the run at once. A running program is never
/// killed: an imaging system may register its main program, which stays open while the
/// X-ray is taken. Once it has run for `noticeAfter`, `stillRunning` is emitted (once). The
/// run is awaited at most for a given time; a program still running then goes on by itself
/// and `ended` tells when it has exited.
class ProgramRun : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        enum class Kind { Exited, FailedToStart, StillRunning };

        Kind kind = Kind::Exited;
        /// The exit code for Exited (non-zero also for a crash).
        int exitCode = 0;
        /// The platform's reason for FailedToStart.
        QString errorText{};
    };

    ProgramRun(QString program, QStringList arguments, std::chrono::milliseconds noticeAfter);
    /// Kills and reaps a program that is still running (only when the run is abandoned).
    ~ProgramRun() override;

    /// Starts the program and completes when it has exited or failed to start, or with
    /// StillRunning once it has run for `waitLimit`. Call once; the object must outlive the
    /// returned task.
    QCoro::Task<Outcome> run(std::chrono::milliseconds waitLimit);

    /// Ends the wait of a run in progress at once, as if its wait limit had passed: the run
    /// completes with StillRunning and the program goes on by itself.
    void stopWaiting();

    /// The program as it was given.
    const QString &program() const { return m_program; }
    /// Whether the program has been started and not yet exited.
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

Q_SIGNALS:
    /// The program has exited or failed to start.
    void ended();
    /// The program has ended or the wait limit has passed.
    void settled();
    /// The program has been running for `noticeAfter` and still is.
    void stillRunning();

private:
    void _finish(Outcome outcome);

    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
    QTimer m_notice;
    QTimer m_waitLimit;
    std::optional<Outcome> m_outcome;
    bool m_waitOver = false;
};
