#include "data/api/connection_guard.h"

#include "core/platform/socket_shutdown.h"
#include "data/api/connection_turns.h"

#include <QTcpSocket>

namespace {

/// A chunk-size line longer than this is not a chunk size.
constexpr qsizetype MaxChunkLine = 4096;

/// The end of the header block in `block`, searching from `from`: the index just past the
/// blank line (CRLF CRLF, or LF LF as lenient parsers accept), or -1.
qsizetype headerEnd(const QByteArray &block, qsizetype from)
{
    const qsizetype crlf = block.indexOf("\r\n\r\n", from);
    const qsizetype lf = block.indexOf("\n\n", from);
    if (crlf < 0 && lf < 0)
        return -1;
    if (lf < 0 || (crlf >= 0 && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

QByteArray reply(int status, const QByteArray &reason)
{
    const QByteArray body = QByteArrayLiteral("{\"error\":\"") + reason + QByteArrayLiteral("\"}");
    return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason
           + QByteArrayLiteral("\r\nContent-Type: application/json\r\nContent-Length: ")
           + QByteArray::number(body.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + body;
}

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, HttpLimits limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_limits.idleTimeout);
    connect(&m_idle, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
    m_header.setSingleShot(true);
    m_header.setInterval(m_limits.headerTimeout);
    connect(&m_header, &QTimer::timeout, m_socket, &QTcpSocket::abort);
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::_onReadyRead);
    connect(&ConnectionTurns::of(m_socket), &ConnectionTurns::answered, this, &ConnectionGuard::_updateTimers);
    _updateTimers();
}

void ConnectionGuard::_onReadyRead()
{
    if (m_stage == Stage::Refused) {
        // Nothing more reaches the HTTP module; the connection closes once the answer is out.
        m_socket->readAll();
        return;
    }
    // Only looked at: the HTTP module reads the same bytes right after this.
    const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
    if (!_scan(fresh))
        return;
    // Looked at once the HTTP module has read the same bytes: a request among them has then
    // taken its turn, so the connection does not count as idle while it is being answered.
    QMetaObject::invokeMethod(this, &ConnectionGuard::_updateTimers, Qt::QueuedConnection);
}

bool ConnectionGuard::_scan(const QByteArray &bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        switch (m_stage) {
        case Stage::Header: {
            const qsizetype before = m_line.size();
            // One byte past the limit is enough to know the block is too large.
            const qsizetype take = std::min<qsizetype>(bytes.size() - at, m_limits.maxHeaderBytes - before + 1);
            m_line.append(bytes.constData() + at, take);
            const qsizetype end = headerEnd(m_line, std::max<qsizetype>(0, before - 3));
            if (end < 0 || end > m_limits.maxHeaderBytes) {
                if (m_line.size() > m_limits.maxHeaderBytes) {
                    _refuse(431, QByteArrayLiteral("Request Header Fields Too Large"));
                    return false;
                }
                at += take;
                break;
            }
            // The bytes after the blank line belong to the body or the next request.
            at += end - before;
            m_line.truncate(end);
            if (!_headerComplete())
                return false;
            break;
        }
        case Stage::Body: {
            const qint64 taken = std::min<qint64>(m_remaining, bytes.size() - at);
            m_remaining -= taken;
            at += taken;
            if (m_remaining == 0)
                _requestComplete();
            break;
        }
        case Stage::ChunkSize:
        case Stage::Trailer: {
            const qsizetype newline = bytes.indexOf('\n', at);
            const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
            m_line.append(bytes.constData() + at, end - at);
            at = end;
            const bool trailer = m_stage == Stage::Trailer;
            const qint64 lineLimit = trailer ? m_limits.maxHeaderBytes : MaxChunkLine;
            if (m_line.size() > lineLimit) {
                if (trailer)
                    _refuse(431, QByteArrayLiteral("Request Header Fields Too Large"));
                else
                    _refuse(413, QByteArrayLiteral("Payload Too Large"));
                return false;
            }
            if (newline < 0)
                break;
            const QByteArray line = m_line.trimmed();
            m_line.clear();
            if (trailer) {
                if (line.isEmpty())
                    _requestComplete();
                break;
            }
            bool valid = false;
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&valid, 16);
            if (!valid || size < 0) {
                // Not ours to judge: the HTTP module answers a malformed body itself.
                m_stage = Stage::Header;
                return true;
            }
            if (size == 0) {
                m_stage = Stage::Trailer;
                break;
            }
            m_bodyBytes += size;
            if (m_bodyBytes > m_limits.maxBodyBytes) {
                _refuse(413, QByteArrayLiteral("Payload Too Large"));
                return false;
            }
            m_remaining = size;
            m_stage = Stage::ChunkData;
            break;
        }
        case Stage::ChunkData: {
            const qint64 taken = std::min<qint64>(m_remaining, bytes.size() - at);
            m_remaining -= taken;
            at += taken;
            if (m_remaining == 0)
                m_stage = Stage::ChunkDataEnd;
            break;
        }
        case Stage::ChunkDataEnd: {
            // The line break after a chunk's data.
            if (bytes.at(at++) == '\n')
                m_stage = Stage::ChunkSize;
            break;
        }
        case Stage::Refused:
            return false;
        }
    }
    return true;
}

bool ConnectionGuard::_headerComplete()
{
    qint64 contentLength = 0;
    bool chunked = false;
    const QList<QByteArray> lines = m_line.split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool valid = false;
            const qint64 length = value.toLongLong(&valid);
            if (valid && length > 0)
                contentLength = length;
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            chunked = true;
        }
    }
    m_line.clear();
    m_bodyBytes = 0;
    if (chunked) {
        m_stage = Stage::ChunkSize;
        return true;
    }
    if (contentLength > m_limits.maxBodyBytes) {
        _refuse(413, QByteArrayLiteral("Payload Too Large"));
        return false;
    }
    if (contentLength == 0) {
        _requestComplete();
        return true;
    }
    m_remaining = contentLength;
    m_stage = Stage::Body;
    return true;
}

void ConnectionGuard::_requestComplete()
{
    m_stage = Stage::Header;
    m_line.clear();
    m_remaining = 0;
    m_bodyBytes = 0;
}

void ConnectionGuard::_refuse(int status, const QByteArray &reason)
{
    m_stage = Stage::Refused;
    m_idle.stop();
    m_header.stop();
    m_line.clear();
    // What has arrived is dropped here, so the HTTP module never buffers it.
    m_socket->readAll();
    m_socket->write(reply(status, reason));
    // Once the answer is out, only the sending side ends: what the client still sends is
    // dropped until it hangs up or the linger time is over.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            SocketShutdown::sendSide(m_socket->socketDescriptor());
    });
    QTimer::singleShot(m_limits.lingerTimeout, m_socket, &QTcpSocket::abort);
}

void ConnectionGuard::_updateTimers()
{
    if (m_stage == Stage::Refused)
        return;
    const bool betweenRequests = m_stage == Stage::Header && m_line.isEmpty();
    if (betweenRequests)
        m_header.stop();
    else if (m_stage == Stage::Header && !m_header.isActive())
        m_header.start();
    else if (m_stage != Stage::Header)
        m_header.stop();

    if (betweenRequests && ConnectionTurns::of(m_socket).allAnswered()) {
        // Counted from the last request or answer, not from the first time it was idle.
        m_idle.start();
    } else {
        m_idle.stop();
    }
}
