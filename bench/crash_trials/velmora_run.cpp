/*
 * Takes one process at a time through start, kill or stop, and start again on the same data
 * directory. start follows progress through the log file: it notes the file's size, launches the
 * process and polls the text added since until the completion line appears. The API port is taken
 * from that same text. Destroying the object kills a process that is still running.
 */
#include "velmora_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

VelmoraRun::VelmoraRun(QString executable, QString xdgDataHome)
    : m_executable(std::move(executable))
    , m_xdgDataHome(std::move(xdgDataHome))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_xdgDataHome);
    // Qt's offscreen platform lets the application run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Appending keeps the error output of earlier starts in the same directory.
    m_process.setStandardErrorFile(QDir(m_xdgDataHome).filePath(QStringLiteral("velmora.stderr")),
                                   QIODevice::Append);
}

VelmoraRun::~VelmoraRun()
{
    if (isRunning())
        kill();
}

QString VelmoraRun::dataDirectory() const
{
    return QDir(m_xdgDataHome).filePath(QStringLiteral("Velmora"));
}

QString VelmoraRun::logFile() const
{
    return dataDirectory() + QStringLiteral("/logs/lumora4.log");
}

bool VelmoraRun::start(int timeoutMs)
{
    // Must be read before the launch: the log of an earlier start also holds a completion line,
    // which would otherwise count for this one. A missing file gives 0.
    m_logOffset = QFileInfo(logFile()).size();
    m_port = 0;
    m_process.start(m_executable, {});
    if (!m_process.waitForStarted(10000))
        return false;
    static const QRegularExpression listening(QStringLiteral("ApiServer: listening on port (\\d+)"));
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(timeoutMs)) {
        // Also the pause between looks at the log.
        if (m_process.waitForFinished(20))
            return false;
        const QByteArray log = _logSinceStart();
        if (!log.contains("Velmora startup complete"))
            continue;
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(log));
        // Read once, when the completion line is there; a listening line logged after that leaves
        // the port at 0.
        m_port = match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
        return true;
    }
    // On a timeout the process is left running; the caller can kill it, or the destructor will.
    return false;
}

qint64 VelmoraRun::pid() const
{
    return m_process.processId();
}

bool VelmoraRun::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool VelmoraRun::waitForExit(int timeoutMs)
{
    // QProcess::waitForFinished returns false for a process that has already ended, which would
    // look like a timeout.
    if (!isRunning())
        return true;
    return m_process.waitForFinished(timeoutMs);
}

void VelmoraRun::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
}

// Allows 20 s after SIGTERM, then kills and reports failure. A process that had already ended also
// gives false, since it did not end on this request.
bool VelmoraRun::stop()
{
    if (!isRunning())
        return false;
    m_process.terminate();
    if (!m_process.waitForFinished(20000)) {
        kill();
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

// With an offset of 4000, a log of 5200 bytes yields its last 1200, while one of 900 bytes must be
// new and is read whole. A log that cannot be opened reads as empty, so start just polls again.
QByteArray VelmoraRun::_logSinceStart() const
{
    QFile log(logFile());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // A log that was started anew is read from its beginning.
    if (log.size() >= m_logOffset)
        log.seek(m_logOffset);
    return log.readAll();
}
