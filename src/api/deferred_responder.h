#pragma once

#include "api/api_reply.h"

#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QThreadPool>

#include <optional>

/// The responder of a request that is answered later. The server deletes a connection's
/// socket when the client hangs up while the responder keeps a raw pointer to it, so every
/// write checks the socket first. Answers on one connection go out in request order: the
/// responder takes its connection's next turn when it is made. Files in a streamed reply
/// are read and encoded on `encoders`.
class DeferredResponder
{
public:
    DeferredResponder(QHttpServerResponder responder, QTcpSocket *socket, QPointer<QThreadPool> encoders);
    DeferredResponder(DeferredResponder &&other) noexcept;
    DeferredResponder &operator=(DeferredResponder &&other) = delete;
    /// A responder dropped without answering closes its connection: any later answer on it
    /// would be taken for this request's.
    ~DeferredResponder();

    /// Whether the client is still there to be answered.
    bool isConnected() const;
    /// Sends the reply, or keeps it until the answers to earlier requests on the connection
    /// are written; returns false (writing nothing) when the client is gone.
    bool send(const ApiReply &reply);

    /// For replies written piece by piece; check `isConnected` before every use.
    QHttpServerResponder &responder() { return m_responder; }
    QTcpSocket *socket() const { return m_socket.data(); }
    /// The answer is completely written; the connection's next answer may go out.
    void finishTurn();

private:
    QHttpServerResponder m_responder;
    QPointer<QTcpSocket> m_socket;
    QPointer<QThreadPool> m_encoders;
    std::optional<quint64> m_turn;
};
