/*
 * Sends an answer made of several parts without loading its files whole. start() writes the
 * headers and the first text, then gives the remaining parts to a streamer; each time the socket
 * reports written bytes, _pump() tops up its queue to the bound. After the last part the streamer
 * ends the turn and deletes itself. The length is announced before any file is read, so a file
 * that fails or changes size ends in _abort().
 */
#include "data/api/body_streamer.h"

#include "core/log/log_service.h"

namespace {

// A multiple of 3, so the Base64 of consecutive chunks joins without padding in between.
constexpr qint64 ChunkBytes = 48 * 1024;

} // namespace

qint64 BodyStreamer::contentLength(const QList<ApiReply::Part> &parts)
{
    // A file of 10 bytes makes (10 + 2) / 3 = 4 groups, so 16 characters with padding.
    qint64 length = 0;
    for (const ApiReply::Part &part : parts)
        length += part.base64File.isEmpty() ? part.text.size() : 4 * ((part.fileSize + 2) / 3);
    return length;
}

bool BodyStreamer::start(DeferredResponder responder, ApiReply reply)
{
    QTcpSocket *socket = responder.socket();
    // The first part goes out together with the headers, so it has to be text; otherwise nothing
    // is written and the caller gets false.
    if (!responder.isConnected() || reply.parts.isEmpty() || !reply.parts.first().base64File.isEmpty())
        return false;
    QHttpServerResponder &http = responder.responder();
    http.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    http.writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
    // Computed before takeFirst() below removes the first part, which counts towards the length.
    http.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(contentLength(reply.parts)));
    // writeBody ends the header block; everything after it goes to the socket directly.
    http.writeBody(reply.parts.takeFirst().text);
    auto *streamer = new BodyStreamer(std::move(responder), std::move(reply.parts));
    streamer->setParent(socket);
    connect(socket, &QTcpSocket::bytesWritten, streamer, &BodyStreamer::_pump);
    streamer->_pump();
    return true;
}

BodyStreamer::BodyStreamer(DeferredResponder responder, QList<ApiReply::Part> parts)
    : m_responder(std::move(responder))
    , m_parts(std::move(parts))
{
}

void BodyStreamer::_pump()
{
    QTcpSocket *socket = m_responder.socket();
    if (!m_responder.isConnected())
        return; // the socket's deletion takes us with it
    while (socket->bytesToWrite() < MaxPending) {
        if (m_next >= m_parts.size()) {
            // Bytes still draining would otherwise call _pump() again before the deferred
            // deletion.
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
        // An open file means an earlier run stopped in the middle of this part, and reading goes
        // on from there.
        if (!m_file.isOpen()) {
            m_file.setFileName(part.base64File);
            m_fileRead = 0;
            m_carry.clear();
            if (!m_file.open(QIODevice::ReadOnly))
                return _abort(m_file.errorString());
        }
        const QByteArray raw = m_file.read(ChunkBytes);
        if (raw.isEmpty() && m_file.error() != QFileDevice::NoError)
            return _abort(m_file.errorString());
        m_fileRead += raw.size();
        // Checked before writing, so no more than the announced length is sent.
        if (m_fileRead > part.fileSize)
            return _abort(QStringLiteral("file grew while it was sent"));
        m_carry += raw;
        const bool atEnd = raw.isEmpty() || m_fileRead == part.fileSize;
        // Padding may only stand at the end of the file, so before that only whole groups of three
        // are encoded: of 7 bytes, 6 go out and 1 is carried over.
        const qsizetype whole = atEnd ? m_carry.size() : m_carry.size() - m_carry.size() % 3;
        socket->write(m_carry.left(whole).toBase64());
        m_carry.remove(0, whole);
        if (atEnd) {
            // An empty read also sets atEnd, and if it comes before fileSize is reached, bytes are
            // missing.
            if (m_fileRead != part.fileSize)
                return _abort(QStringLiteral("file shrank while it was sent"));
            m_file.close();
            ++m_next;
        }
    }
}

void BodyStreamer::_abort(const QString &reason)
{
    LogService::w(QStringLiteral("ApiServer: image answer cut off"), reason + QStringLiteral(": ") + m_file.fileName());
    m_file.close();
    // The announced length cannot be kept; closing tells the client the answer is incomplete.
    if (QTcpSocket *socket = m_responder.socket())
        socket->abort();
}
