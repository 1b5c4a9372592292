#pragma once

#include "ui/app/registry_file_guard.h"
#include "foundation/platform/data_layout.h"
#include "foundation/platform/vdds_registry_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace app_testing {

inline QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// The real `velmora` executable, started as a newcomer would: offscreen, with its data
/// directory under a throwaway XDG_DATA_HOME (LOCALAPPDATA on Windows). Stopped politely
/// (SIGTERM; on Windows a WM_CLOSE to its main thread) when it goes.
class VelmoraProcess
{
public:
    explicit VelmoraProcess(QString xdgDataHome)
        : m_xdgDataHome(std::move(xdgDataHome))
        , m_registry(VddsRegistryFile::path(DataLayout(dataDirectory())))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The data directory's parent: XDG_DATA_HOME on Linux, LOCALAPPDATA on Windows.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_xdgDataHome);
        env.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(m_xdgDataHome));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    ~VelmoraProcess() { stop(); }

    QString dataDirectory() const { return QDir(m_xdgDataHome).filePath(QStringLiteral("Velmora")); }
    /// The VDDS registry file the executable reads and registers itself in.
    const QString &registryFile() const { return m_registry.path(); }
    QString logFile() const { return dataDirectory() + QStringLiteral("/logs/lumora4.log"); }
    QString log() const { return readText(logFile()); }

    /// Starts it and waits until its start-up is complete (`occurrence` counts the
    /// completions logged so far, for a second start in the same data directory).
    bool start(int occurrence = 1)
    {
        m_process.start(QStringLiteral(VELMORA_EXECUTABLE), {});
        if (!m_process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor(
            [this, occurrence] { return log().count(QStringLiteral("Velmora startup complete")) >= occurrence; },
            60000);
    }

    /// Starts it and waits for it to end by itself; its exit code, or -1 when it did not end
    /// normally within `timeoutMs`.
    int runToEnd(int timeoutMs)
    {
        m_process.start(QStringLiteral(VELMORA_EXECUTABLE), {});
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }

    /// Waits for it to end by itself; true when it ended normally with exit code 0.
    bool waitForEnd(int timeoutMs)
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    /// Ends it at once, as a crash or the task manager would.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    /// The port of the newest "listening" line, 0 when there is none.
    quint16 apiPort() const
    {
        static const QRegularExpression listening(QStringLiteral("ApiServer: listening on port (\\d+)"));
        quint16 port = 0;
        for (auto match = listening.globalMatch(log()); match.hasNext();)
            port = static_cast<quint16>(match.next().captured(1).toUInt());
        return port;
    }

    /// Asks it to end (QProcess::terminate) without waiting for the end.
    void requestStop() { m_process.terminate(); }

    /// How long a stop may take. Under Wine on a busy machine a process can take most of a
    /// minute to end (as to start), beside the orderly stop's own grace time.
#ifdef Q_OS_WIN
    static constexpr int StopWaitMs = 60000;
#else
    static constexpr int StopWaitMs = 20000;
#endif

    /// Asks it to end (QProcess::terminate), then waits; true when it ended normally with exit code 0.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_process.terminate();
        if (!m_process.waitForFinished(StopWaitMs)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return false;
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QString m_xdgDataHome;
    RegistryFileGuard m_registry;
    QProcess m_process;
};

} // namespace app_testing
