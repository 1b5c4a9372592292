/*
 * Carries one request's answer to its socket. Construction takes a turn; send then writes the body
 * at once, hands a reply with parts to BodyStreamer, or moves the whole responder into
 * ConnectionTurns until its turn comes. finishTurn gives the turn up, and a turn still held at
 * destruction aborts the socket.
 */
#include "api/deferred_responder.h"

#include "api/body_streamer.h"
#include "api/connection_turns.h"

#include <memory>
#include <utility>

DeferredResponder::DeferredResponder(QHttpServerResponder responder, QTcpSocket *socket,
                                     QPointer<QThreadPool> encoders)
    : m_responder(std::move(responder))
    , m_socket(socket)
    , m_encoders(std::move(encoders))
{
    if (socket)
        m_turn = ConnectionTurns::of(socket).take();
}

// Emptying the source's turn keeps its destructor from aborting the socket the new responder still
// has to answer on.
DeferredResponder::DeferredResponder(DeferredResponder &&other) noexcept
    : m_responder(std::move(other.m_responder))
    , m_socket(std::move(other.m_socket))
    , m_encoders(std::move(other.m_encoders))
    , m_turn(std::exchange(other.m_turn, std::nullopt))
{
}

DeferredResponder::~DeferredResponder()
{
    if (m_turn && m_socket)
        m_socket->abort();
}

bool DeferredResponder::isConnected() const
{
    return !m_socket.isNull() && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool DeferredResponder::send(const ApiReply &reply)
{
    if (!isConnected())
        return false;
    ConnectionTurns &turns = ConnectionTurns::of(m_socket);
    if (m_turn && !turns.isCurrent(*m_turn)) {
        // Copied before the move below, which empties m_turn.
        const quint64 turn = *m_turn;
        // Shared only because std::function wants a copyable callable; the turns hold the one owner.
        auto waiting = std::make_shared<DeferredResponder>(std::move(*this));
        turns.defer(turn, [waiting = std::move(waiting), reply] { waiting->send(reply); });
        return true;
    }
    if (!reply.parts.isEmpty())
        return BodyStreamer::start(std::move(*this), reply, m_encoders);
    m_responder.write(reply.body, {{QByteArrayLiteral("Content-Type"), reply.contentType}},
                      static_cast<QHttpServerResponder::StatusCode>(reply.status));
    finishTurn();
    return true;
}

void DeferredResponder::finishTurn()
{
    if (!m_turn)
        return;
    // Cleared before finish, which may send later answers within the same call; a second
    // finishTurn or the destructor then does nothing.
    const quint64 turn = *std::exchange(m_turn, std::nullopt);
    if (m_socket)
        ConnectionTurns::of(m_socket).finish(turn);
}
