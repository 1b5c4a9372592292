#pragma once

#include "data/api/api_reply.h"
#include "data/api/deferred_responder.h"

#include <QFile>
#include <QObject>

/// Writes a reply made of parts (texts and files sent as Base64) piece by piece: the next
/// piece goes out when the socket has drained below a bound, so a large image never sits
/// in memory whole. It lives as a child of the socket, so a client that hangs up ends it.
class BodyStreamer : public QObject
{
    Q_OBJECT

public:
    /// Bytes kept queued on the socket at most (plus one piece).
    static constexpr qint64 MaxPending = 256 * 1024;

    /// The length of the body: texts as they are, a file of n bytes as 4·⌈n/3⌉ characters.
    static qint64 contentLength(const QList<ApiReply::Part> &parts);

    /// Sends status and headers and starts the body; false when the client is gone.
    static bool start(DeferredResponder responder, ApiReply reply);

private:
    BodyStreamer(DeferredResponder responder, QList<ApiReply::Part> parts);
    void _pump();
    /// The file no longer matches the announced length: the answer cannot be completed.
    void _abort(const QString &reason);

    DeferredResponder m_responder;
    QList<ApiReply::Part> m_parts;
    qsizetype m_next = 0;
    QFile m_file;
    qint64 m_fileRead = 0;
    QByteArray m_carry;
};
