#pragma once

#include "foundation/errors/result.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

/// Keeps one running program per data directory. The first start holds a lock file in the
/// directory (a lock left by a crashed process is taken over) and listens on a local socket
/// whose name is derived from the directory; a later start on the same directory asks that
/// one to show its window and ends. Only the user who runs the program may connect.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim
    {
        /// This process runs the directory.
        First,
        /// Another process runs it and has shown its window.
        AnotherAnswered,
        /// Another process holds the directory but did not answer in time.
        AnotherSilent,
    };

    static constexpr auto DefaultAnswerWait = std::chrono::milliseconds(2000);
    static constexpr auto DefaultRetryInterval = std::chrono::milliseconds(50);

    /// Lets the holder's process (by its id) raise its window; called by a later start just
    /// before it asks the holder to show itself.
    using ForegroundGrant = std::function<void(qint64 holderProcessId)>;

    /// `grantForeground` defaults to ForegroundHandover::allow.
    explicit SingleInstance(QString dataDirectory, std::chrono::milliseconds answerWait = DefaultAnswerWait,
                            std::chrono::milliseconds retryInterval = DefaultRetryInterval,
                            QObject *parent = nullptr, ForegroundGrant grantForeground = {});
    ~SingleInstance() override;

    /// Takes the directory or asks its holder to show itself; blocks for at most the answer
    /// wait to reach the holder and the answer wait for its answer, and needs no running event
    /// loop. Fails only when the lock file cannot be made.
    Result<Claim> claim();

    /// Gives the directory up: stops answering later starts and removes the lock file. The
    /// destructor does the same; this is for a stop that cannot wait for it.
    void release();

    /// The process id noted in the lock file by the holder, 0 when unknown.
    qint64 holderProcessId() const;

    /// The local socket name for a data directory: the same for every spelling of one path.
    static QString serverName(const QString &dataDirectory);
    static QString lockFileName() { return QStringLiteral("velmora.lock"); }

Q_SIGNALS:
    /// A later start asked for the window.
    void showRequested();

private:
    void _listen();
    void _serve(QLocalSocket *socket);
    bool _askHolderToShow() const;

    QString m_dataDirectory;
    std::chrono::milliseconds m_answerWait;
    std::chrono::milliseconds m_retryInterval;
    ForegroundGrant m_grantForeground;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
