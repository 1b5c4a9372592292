#pragma once

#include "data/api/http_limits.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

/// Watches the bytes a client sends on one connection before the HTTP module reads them:
/// it follows the request framing (header block, Content-Length or chunked body, pipelined
/// requests) and refuses a request over a limit with 431 or 413 and closes the connection
/// before the excess is buffered. It also closes a connection that sits idle (no request in
/// progress and every answer written, for the idle time since the last of them) and drops one
/// whose header block does not arrive in time. Lives as a child of its socket; it must be
/// connected to the socket before the HTTP module is.
class ConnectionGuard : public QObject
{
    Q_OBJECT

public:
    ConnectionGuard(QTcpSocket *socket, HttpLimits limits);

private:
    enum class Stage { Header, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Refused };

    void _onReadyRead();
    /// Follows the framing over newly arrived bytes; false when the request was refused.
    bool _scan(const QByteArray &bytes);
    bool _headerComplete();
    void _requestComplete();
    void _refuse(int status, const QByteArray &reason);
    void _updateTimers();

    QTcpSocket *m_socket;
    HttpLimits m_limits;
    Stage m_stage = Stage::Header;
    QByteArray m_line;         ///< the header block or chunk line read so far
    qint64 m_remaining = 0;    ///< bytes left of the body or the current chunk
    qint64 m_bodyBytes = 0;    ///< body bytes of the current request so far
    QTimer m_idle;
    QTimer m_header;
};
