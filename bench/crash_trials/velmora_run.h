#pragma once

#include <QProcess>
#include <QString>

/// The real `velmora` executable in a data directory of its own (XDG_DATA_HOME), started,
/// waited for, killed and started again as a power cut and a reboot would.
class VelmoraRun
{
public:
    VelmoraRun(QString executable, QString xdgDataHome);
    ~VelmoraRun();

    VelmoraRun(const VelmoraRun &) = delete;
    VelmoraRun &operator=(const VelmoraRun &) = delete;

    QString dataDirectory() const;
    QString logFile() const;

    /// Starts it and waits until this start has logged its completion; false when it
    /// died or did not get there within `timeoutMs`.
    bool start(int timeoutMs);
    qint64 pid() const;
    /// The REST API port this start listens on; 0 when none was logged.
    quint16 apiPort() const { return m_port; }
    bool isRunning() const;
    /// Waits up to `timeoutMs` for the process to end; true when it has ended.
    bool waitForExit(int timeoutMs);
    /// SIGKILL, then waits for the end.
    void kill();
    /// SIGTERM; true when it ended normally with exit code 0.
    bool stop();

private:
    /// The log written since this start began.
    QByteArray _logSinceStart() const;

    QString m_executable;
    QString m_xdgDataHome;
    QProcess m_process;
    qint64 m_logOffset = 0;
    quint16 m_port = 0;
};
