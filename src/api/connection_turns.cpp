/*
 * Numbers the requests on a socket and keeps early answers in a map by number; finishing the
 * current one sends the next, if it is waiting.
 */
#include "api/connection_turns.h"

#include <QTcpSocket>

ConnectionTurns::ConnectionTurns(QTcpSocket *socket)
    : QObject(socket)
{
}

ConnectionTurns &ConnectionTurns::of(QTcpSocket *socket)
{
    if (auto *turns = socket->findChild<ConnectionTurns *>(QString(), Qt::FindDirectChildrenOnly))
        return *turns;
    return *new ConnectionTurns(socket);
}

void ConnectionTurns::defer(quint64 turn, std::function<void()> send)
{
    m_waiting.emplace(turn, std::move(send));
}

void ConnectionTurns::finish(quint64 turn)
{
    if (turn != m_current)
        return;
    ++m_current;
    Q_EMIT answered();
    auto waiting = m_waiting.find(m_current);
    if (waiting == m_waiting.end())
        return;
    // Taken out of the map before the call: with 1 and 2 waiting, finish(0) sends 1, whose own
    // finish may erase 2.
    const std::function<void()> send = std::move(waiting->second);
    m_waiting.erase(waiting);
    // Sending may finish this turn at once and so send the next waiting answer too.
    send();
}
