#pragma once

#include "api/api_reply.h"
#include "api/base64_read_ahead.h"
#include "api/deferred_responder.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>

/// Writes a reply made of parts (texts and files sent as Base64) piece by piece: the next
/// piece goes out when the socket has drained below a bound, so a large image never sits
/// in memory whole. A file's pieces are read and encoded on the given thread pool, a few ahead
/// of the socket, so the event loop only writes them. It lives as a child of the socket, so
/// a client that hangs up ends it.
class BodyStreamer : public QObject
{
    Q_OBJECT

public:
    /// Bytes kept queued on the socket at most (plus one piece): enough for the socket to go
    /// on draining while the encoder thread waits for a processor on a busy machine.
    static constexpr qint64 MaxPending = 1024 * 1024;

    /// The length of the body: texts as they are, a file of n bytes as 4·⌈n/3⌉ characters.
    static qint64 contentLength(const QList<ApiReply::Part> &parts);

    /// Sends status and headers and starts the body; false when the client is gone.
    static bool start(DeferredResponder responder, ApiReply reply, QPointer<QThreadPool> encoders);

private:
    BodyStreamer(DeferredResponder responder, QList<ApiReply::Part> parts, QPointer<QThreadPool> encoders);
    void _pump();
    /// The file cannot be sent as announced: the answer cannot be completed.
    void _abort(const QString &reason);

    DeferredResponder m_responder;
    QList<ApiReply::Part> m_parts;
    qsizetype m_next = 0;
    QPointer<QThreadPool> m_encoders;
    /// The file being sent.
    std::unique_ptr<Base64ReadAhead> m_file;
};
