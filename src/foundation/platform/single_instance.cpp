#include "foundation/platform/single_instance.h"

#include "foundation/log/log_service.h"
#include "foundation/platform/foreground_handover.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

namespace {

constexpr char ShowRequest[] = "show\n";
constexpr char ShowAnswer[] = "ok\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 MaxRequestLength = 64;

QString canonicalDirectory(const QString &directory)
{
    const QFileInfo info(directory);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
#ifdef Q_OS_WIN
    // Windows paths are case-insensitive.
    path = path.toLower();
#endif
    return path;
}

} // namespace

SingleInstance::SingleInstance(QString dataDirectory, std::chrono::milliseconds answerWait,
                               std::chrono::milliseconds retryInterval, QObject *parent,
                               ForegroundGrant grantForeground)
    : QObject(parent)
    , m_dataDirectory(std::move(dataDirectory))
    , m_answerWait(answerWait)
    , m_retryInterval(retryInterval)
    , m_grantForeground(grantForeground ? std::move(grantForeground)
                                        : [](qint64 processId) { ForegroundHandover::allow(processId); })
{
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::release()
{
    delete m_server;
    m_server = nullptr;
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

QString SingleInstance::serverName(const QString &dataDirectory)
{
    const QByteArray digest =
        QCryptographicHash::hash(canonicalDirectory(dataDirectory).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("velmora-%1").arg(QString::fromLatin1(digest.toHex().left(24)));
}

Result<SingleInstance::Claim> SingleInstance::claim()
{
    if (!QDir().mkpath(m_dataDirectory))
        return Err(AppError(QStringLiteral("Datenverzeichnis %1 kann nicht angelegt werden").arg(m_dataDirectory)));

    auto lock = std::make_unique<QLockFile>(QDir(m_dataDirectory).filePath(lockFileName()));
    // The lock lives as long as the program; only a holder that is gone makes it stale.
    lock->setStaleLockTime(std::chrono::milliseconds::zero());
    if (lock->tryLock(std::chrono::milliseconds::zero())) {
        m_lock = std::move(lock);
        _listen();
        return Ok(Claim::First);
    }
    if (lock->error() != QLockFile::LockFailedError)
        return Err(AppError(QStringLiteral("Sperrdatei in %1 kann nicht angelegt werden").arg(m_dataDirectory)));

    m_lock = std::move(lock);
    return Ok(_askHolderToShow() ? Claim::AnotherAnswered : Claim::AnotherSilent);
}

qint64 SingleInstance::holderProcessId() const
{
    qint64 processId = 0;
    if (m_lock && !m_lock->getLockInfo(&processId, nullptr, nullptr))
        return 0;
    return processId;
}

void SingleInstance::_listen()
{
    const QString name = serverName(m_dataDirectory);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket of that name is left over from a crashed run.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        LogService::w(QStringLiteral("Zweiter Start kann das Fenster nicht nach vorn holen"), m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            _serve(socket);
    });
}

void SingleInstance::_serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto answer = [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MaxRequestLength)
                socket->abort();
            return;
        }
        const QByteArray request = socket->readLine(MaxRequestLength);
        if (request != ShowRequest) {
            socket->disconnectFromServer();
            return;
        }
        // Answered before the window is raised: the second start waits only for this. The
        // asker closes once it has read the answer; a pipe closed from this end on Windows
        // throws away what it has not read yet. One that stays is dropped after the wait.
        socket->write(ShowAnswer);
        socket->flush();
        QTimer::singleShot(m_answerWait, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        Q_EMIT showRequested();
    };
    connect(socket, &QLocalSocket::readyRead, socket, answer);
    answer();
}

bool SingleInstance::_askHolderToShow() const
{
    const QString name = serverName(m_dataDirectory);
    const QDeadlineTimer connecting(m_answerWait);
    // The holder may have taken the lock a moment ago and not be listening yet.
    while (!connecting.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(int(connecting.remainingTime()))) {
            QThread::msleep(std::min<qint64>(m_retryInterval.count(), connecting.remainingTime()));
            continue;
        }
        // Windows lets the holder raise its window only if the foreground's owner, this
        // start, hands it over first.
        m_grantForeground(holderProcessId());
        // The answer wait starts once the request is on its way.
        socket.write(ShowRequest);
        const QDeadlineTimer answering(m_answerWait);
        if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(int(answering.remainingTime())))
            return false;
        while (!socket.canReadLine() && !answering.hasExpired())
            if (!socket.waitForReadyRead(int(answering.remainingTime())))
                break;
        return socket.canReadLine() && socket.readLine(MaxRequestLength) == ShowAnswer;
    }
    return false;
}
