#include "api/guarded_tcp_server.h"

#include "foundation/log/log_service.h"
#include "api/connection_guard.h"

#include <QPointer>
#include <QTcpSocket>

namespace {

constexpr qint64 RefusalLogInterval = 60'000;

} // namespace

GuardedTcpServer::GuardedTcpServer(HttpLimits limits, std::shared_ptr<BodyBudget> budget, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_budget(std::move(budget))
{
    // A burst of connections waits in the kernel's queue instead of being dropped there.
    setListenBacklogSize(m_limits.maxConnections);
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (m_open >= m_limits.maxConnections && !_closeLongestIdle() && !_refuseLongestStalled()) {
        socket->abort();
        delete socket;
        if (!m_sinceRefusalLogged.isValid() || m_sinceRefusalLogged.elapsed() >= RefusalLogInterval) {
            m_sinceRefusalLogged.start();
            LogService::w(QStringLiteral("ApiServer: %1 connections open and none idle or stalled, further connections are refused")
                              .arg(m_limits.maxConnections));
        }
        return;
    }
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, m_limits.receiveBufferBytes);
    ++m_open;
    // The count lives with this server; a socket may outlive it (a restart hands open
    // connections over), and then its end changes nothing here.
    connect(socket, &QObject::destroyed, this, [this] {
        --m_open;
        Q_EMIT connectionClosed();
    });
    auto *guard = new ConnectionGuard(socket, m_limits, m_budget);
    // The HTTP module takes the connection (and connects to it) right here.
    addPendingConnection(socket);
    guard->followReader();
}

bool GuardedTcpServer::_closeLongestIdle()
{
    // As keep-alive connections are drained elsewhere: an idle connection loses nothing
    // when it is closed, and its client opens a new one when it needs one. Its count goes
    // once its socket is gone, a turn later.
    ConnectionGuard *longest = nullptr;
    const auto guards = findChildren<ConnectionGuard *>();
    for (ConnectionGuard *guard : guards) {
        const auto *socket = qobject_cast<QTcpSocket *>(guard->parent());
        if (!socket || socket->state() != QAbstractSocket::ConnectedState || !guard->isIdle())
            continue;
        if (!longest || guard->idleSince() < longest->idleSince())
            longest = guard;
    }
    if (!longest)
        return false;
    qobject_cast<QTcpSocket *>(longest->parent())->abort();
    return true;
}

bool GuardedTcpServer::_refuseLongestStalled()
{
    // Its connection stays until the client has read the refusal (the linger time at most),
    // so the new one is let in beside it.
    ConnectionGuard *longest = nullptr;
    const auto guards = findChildren<ConnectionGuard *>();
    for (ConnectionGuard *guard : guards) {
        const auto *socket = qobject_cast<QTcpSocket *>(guard->parent());
        if (!socket || socket->state() != QAbstractSocket::ConnectedState || !guard->isReceiving())
            continue;
        if (!longest || guard->lastArrival() < longest->lastArrival())
            longest = guard;
    }
    if (!longest || std::chrono::milliseconds(longest->lastArrival().elapsed()) < m_limits.stallYieldTime)
        return false;
    longest->yieldStalled();
    return true;
}
