#pragma once

#include "data/api/api_reply.h"

#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>

/// The responder of a request that is answered later. The server deletes a connection's
/// socket when the client hangs up while the responder keeps a raw pointer to it, so every
/// write checks the socket first.
class DeferredResponder
{
public:
    DeferredResponder(QHttpServerResponder responder, QTcpSocket *socket);
    DeferredResponder(DeferredResponder &&) = default;

    /// Whether the client is still there to be answered.
    bool isConnected() const;
    /// Sends the reply; returns false (writing nothing) when the client is gone.
    bool send(const ApiReply &reply);

    /// For replies written piece by piece; check `isConnected` before every use.
    QHttpServerResponder &responder() { return m_responder; }
    QTcpSocket *socket() const { return m_socket.data(); }

private:
    QHttpServerResponder m_responder;
    QPointer<QTcpSocket> m_socket;
};
