/*
 * Plays one HTTP client that pushes a request body out as fast as its socket drains. Once
 * connected it writes the header block, and after that each bytesWritten signal tops up the queue,
 * so the whole body is never held in memory. A complete answer, a disconnect or a socket error
 * ends the exchange, and whichever comes first emits finished(), once. Everything runs on the
 * event loop of the owning thread.
 */
#include "body_sender.h"

namespace {

/// Pieces kept queued on the socket: enough to keep the system's buffer full.
constexpr int QueuedPieces = 4;

} // namespace

BodySender::BodySender(Plan plan, QObject *parent)
    : QObject(parent)
    , m_plan(std::move(plan))
{
    const QByteArray bytes(m_plan.piece, 'x');
    // Built once and reused for each full piece. With 65536 bytes, the chunked form is "10000", a
    // line break, the bytes and another line break.
    m_piece = m_plan.chunked ? QByteArray::number(m_plan.piece, 16) + "\r\n" + bytes + "\r\n" : bytes;
    // A hostile sender takes in only the start of the answer, so it does not see the
    // server's end of stream and goes on sending until the connection is closed.
    if (m_plan.hostile)
        m_socket.setReadBufferSize(32);
    connect(&m_socket, &QTcpSocket::connected, this, &BodySender::_onConnected);
    connect(&m_socket, &QTcpSocket::bytesWritten, this, &BodySender::_onBytesWritten);
    connect(&m_socket, &QTcpSocket::readyRead, this, &BodySender::_onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &BodySender::_finish);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &BodySender::_finish);
}

void BodySender::start()
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), m_plan.port);
}

void BodySender::_onBytesWritten(qint64 bytes)
{
    m_sent += bytes;
    _pump();
}

void BodySender::_onConnected()
{
    const QByteArray framing = m_plan.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                              : "Content-Length: " + QByteArray::number(m_plan.bodyBytes) + "\r\n";
    m_socket.write("POST /api/v1/orders HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_plan.port)
                   + "\r\nX-API-Key: " + m_plan.apiKey + "\r\nContent-Type: application/json\r\n" + framing + "\r\n");
    _pump();
}

void BodySender::_pump()
{
    if (m_done || m_ended)
        return;
    while (m_socket.bytesToWrite() < QueuedPieces * m_piece.size()) {
        // m_handed counts body bytes only, without header or chunk framing, so it can be compared
        // with bodyBytes directly.
        if (m_handed >= m_plan.bodyBytes) {
            if (m_plan.chunked)
                m_socket.write("0\r\n\r\n");
            m_ended = true;
            return;
        }
        const qint64 rest = m_plan.bodyBytes - m_handed;
        // A body of 100000 bytes in pieces of 65536 leaves 34464 for the last write, announced as
        // "86a0" when chunked.
        if (rest < m_plan.piece) {
            const QByteArray last(rest, 'x');
            m_socket.write(m_plan.chunked ? QByteArray::number(rest, 16) + "\r\n" + last + "\r\n" : last);
        } else {
            m_socket.write(m_piece);
        }
        m_handed += std::min(rest, m_plan.piece);
    }
}

void BodySender::_onReadyRead()
{
    // Only the first arrival is recorded; -1 marks that nothing has come yet.
    if (m_sentAtAnswer < 0)
        m_sentAtAnswer = m_sent;
    if (m_plan.hostile) {
        // Looked at, never taken: the socket reads nothing more once these are in.
        m_answer = m_socket.peek(32);
        m_status = m_answer.startsWith("HTTP/1.1 ") ? m_answer.mid(9, 3).toInt() : 0;
        return;
    }
    m_answer += m_socket.readAll();
    const qsizetype end = m_answer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Stays 0 when the answer names no length, which then counts as complete at the end of its
    // header block.
    qint64 length = 0;
    for (const QByteArray &line : m_answer.left(end).split('\n')) {
        const QByteArray lower = line.trimmed().toLower();
        if (lower.startsWith("content-length:"))
            length = lower.mid(15).trimmed().toLongLong();
        else if (lower.startsWith("retry-after:"))
            m_retryAfter = lower.mid(12).trimmed();
    }
    if (m_answer.size() < end + 4 + length)
        return;
    // Set before abort(), because the disconnected signal can run _finish() from inside that call,
    // and a status of 0 there would be recorded as a failure.
    m_status = m_answer.mid(9, 3).toInt();
    // Answered: a real client stops sending the rest.
    m_socket.abort();
    _finish();
}

void BodySender::_finish()
{
    if (m_done)
        return;
    m_done = true;
    if (m_status == 0)
        m_failure = m_socket.errorString() + QStringLiteral(" after ") + QString::number(m_sent) + QStringLiteral(" bytes");
    Q_EMIT finished();
}
