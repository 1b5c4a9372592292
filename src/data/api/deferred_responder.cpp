/*
 * Answers a request after the fact if its client is still connected: a reply with parts goes to
 * BodyStreamer, any other is written in one call.
 */
#include "data/api/deferred_responder.h"

#include "data/api/body_streamer.h"

DeferredResponder::DeferredResponder(QHttpServerResponder responder, QTcpSocket *socket)
    : m_responder(std::move(responder))
    , m_socket(socket)
{
}

bool DeferredResponder::isConnected() const
{
    return !m_socket.isNull() && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool DeferredResponder::send(const ApiReply &reply)
{
    if (!isConnected())
        return false;
    // The streamer receives this object as an rvalue, so do not use it again after such a send.
    if (!reply.parts.isEmpty())
        return BodyStreamer::start(std::move(*this), reply);
    m_responder.write(reply.body, {{QByteArrayLiteral("Content-Type"), reply.contentType}},
                      static_cast<QHttpServerResponder::StatusCode>(reply.status));
    return true;
}
