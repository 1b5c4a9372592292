/*
 * A reply's first text goes out with the headers, then a streamer owned by the socket sends the
 * rest. _pump queues parts until MaxPending is reached or a piece is still being read, and runs
 * again on the socket's bytesWritten or when the read-ahead announces that piece. After the last
 * part the streamer ends the turn and deletes itself; a failed file aborts the socket instead.
 */
#include "api/body_streamer.h"

#include "foundation/log/log_service.h"

qint64 BodyStreamer::contentLength(const QList<ApiReply::Part> &parts)
{
    qint64 length = 0;
    for (const ApiReply::Part &part : parts)
        length += part.base64File.isEmpty() ? part.text.size() : 4 * ((part.fileSize + 2) / 3);
    return length;
}

bool BodyStreamer::start(DeferredResponder responder, ApiReply reply, QPointer<QThreadPool> encoders)
{
    QTcpSocket *socket = responder.socket();
    // The first part is written through writeBody, so it must be a text; a reply that begins with
    // a file is turned down before anything is sent.
    if (!responder.isConnected() || reply.parts.isEmpty() || !reply.parts.first().base64File.isEmpty())
        return false;
    QHttpServerResponder &http = responder.responder();
    http.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    http.writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
    // Counted before takeFirst below removes the first text from the list.
    http.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(contentLength(reply.parts)));
    // writeBody ends the header block; everything after it goes to the socket directly.
    http.writeBody(reply.parts.takeFirst().text);
    auto *streamer = new BodyStreamer(std::move(responder), std::move(reply.parts), std::move(encoders));
    streamer->setParent(socket);
    connect(socket, &QTcpSocket::bytesWritten, streamer, &BodyStreamer::_pump);
    streamer->_pump();
    return true;
}

BodyStreamer::BodyStreamer(DeferredResponder responder, QList<ApiReply::Part> parts, QPointer<QThreadPool> encoders)
    : m_responder(std::move(responder))
    , m_parts(std::move(parts))
    , m_encoders(std::move(encoders))
{
}

void BodyStreamer::_pump()
{
    QTcpSocket *socket = m_responder.socket();
    if (!m_responder.isConnected())
        return; // the socket's deletion takes us with it
    // Checked before each write, so the queue can pass the bound by one part: from empty, two full
    // pieces of 512 KiB reach it and the loop stops.
    while (socket->bytesToWrite() < MaxPending) {
        if (m_next >= m_parts.size()) {
            // Disconnected first, so bytes still draining do not call _pump again before the
            // deferred deletion.
            disconnect(socket, nullptr, this, nullptr);
            deleteLater();
            m_responder.finishTurn();
            return;
        }
        const ApiReply::Part &part = m_parts[m_next];
        if (part.base64File.isEmpty()) {
            socket->write(part.text);
            ++m_next;
            continue;
        }
        if (!m_file)
            m_file = std::make_unique<Base64ReadAhead>(part.base64File, part.fileSize, m_encoders, this,
                                                       [this] { _pump(); });
        std::optional<Base64FileReader::Piece> piece = m_file->take();
        if (!piece)
            return; // being read; the read-ahead pumps on
        if (!piece->error.isEmpty())
            return _abort(piece->error);
        socket->write(piece->text);
        if (piece->last) {
            // The next file part then gets a read-ahead of its own.
            m_file.reset();
            ++m_next;
        }
    }
}

void BodyStreamer::_abort(const QString &reason)
{
    LogService::w(QStringLiteral("ApiServer: image answer cut off"),
                  reason + QStringLiteral(": ") + (m_file ? m_file->path() : QString()));
    // The announced length cannot be kept; closing tells the client the answer is incomplete.
    if (QTcpSocket *socket = m_responder.socket())
        socket->abort();
}
