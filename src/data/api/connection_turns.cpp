/*
 * Keeps the answers of one connection in turn order: an answer given to defer waits under its turn
 * number, and finishing the current turn advances the counter and sends the answer waiting for the
 * next one.
 */
#include "data/api/connection_turns.h"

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

void ConnectionTurns::defer(quint64 turn, DeferredResponder responder, ApiReply reply)
{
    m_waiting.emplace(turn, std::make_pair(std::move(responder), std::move(reply)));
}

void ConnectionTurns::finish(quint64 turn)
{
    // Finishing a turn that is not the current one changes nothing, so a repeated call cannot skip
    // a turn.
    if (turn != m_current)
        return;
    ++m_current;
    Q_EMIT answered();
    auto waiting = m_waiting.find(m_current);
    if (waiting == m_waiting.end())
        return;
    auto [responder, reply] = std::move(waiting->second);
    // Erased before sending, because a nested finish searches and changes the same map.
    m_waiting.erase(waiting);
    // Sending may finish this turn at once and so send the next waiting answer too.
    responder.send(reply);
}
