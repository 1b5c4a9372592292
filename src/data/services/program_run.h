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
/// started directly (no command shell) with Velmora's working directory and environment;
/// its output is discarded so it can never block on a full pipe. A program that cannot be
/// started ends the run at once, and one that runs longer than the limit is killed.
class ProgramRun : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        enum class Kind { Exited, FailedToStart, TimedOut };

        Kind kind = Kind::Exited;
        /// The exit code for Exited (non-zero also for a crash).
        int exitCode = 0;
        /// The platform's reason for FailedToStart.
        QString errorText{};
    };

    ProgramRun(QString program, QStringList arguments, std::chrono::milliseconds limit);
    /// Kills and reaps a program that is still running.
    ~ProgramRun() override;

    /// Starts the program and completes when it has exited, failed to start or been killed
    /// at the limit. Call once; the object must outlive the returned task.
    QCoro::Task<Outcome> run();

Q_SIGNALS:
    void ended();

private:
    void _finish(Outcome outcome);

    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
    QTimer m_limit;
    std::optional<Outcome> m_outcome;
};
