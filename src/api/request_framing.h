#pragma once

#include "api/http_limits.h"
#include "api/request_head.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

/// Follows the requests on one connection from its bytes alone: where each header block ends,
/// what body follows it (a Content-Length or chunks, with their trailer) and where the next
/// request begins, as a client may send several before the first is answered. It tells what
/// it finds as events, at the positions in the connection's bytes where they happen, and
/// refuses what is over the limits or what the HTTP module would read differently (see
/// RequestHead); after a refusal it frames nothing more. However the bytes are split into
/// pieces, it gives the same events. No socket, no timers: the connection guard feeds it
/// and acts on its events.
class RequestFraming
{
public:
    struct Event
    {
        enum class Kind {
            /// The first byte of a request's header block; `at` is where the request begins.
            RequestBegins,
            /// The header block is read and let in (`head`); `at` is where its body begins.
            HeadComplete,
            /// `bytes` body bytes follow from `at`: the announced length, or one chunk.
            BodyExpected,
            /// The request's last byte has arrived; `at` is just past it.
            RequestComplete,
            /// A chunk-size line that is none: the HTTP module answers such a body itself.
            /// What follows the line, from `at`, is read as a new header block.
            Unframed,
            /// The request is refused with `status` and `reason`, decided at `at`.
            Refused,
        };

        Kind kind = Kind::RequestBegins;
        qint64 at = 0;
        RequestHead head;
        qint64 bytes = 0;
        int status = 0;
        QByteArray reason;

        bool operator==(const Event &) const = default;
    };

    /// Takes the header and body limits from `limits`.
    explicit RequestFraming(const HttpLimits &limits);

    /// Follows `bytes`, the next ones of the connection, and returns what they made happen.
    std::vector<Event> feed(QByteArrayView bytes);
    /// Body bytes that come next whatever they hold (the rest of a Content-Length body or of
    /// the current chunk's data): they need not be looked at.
    qint64 bodyBytesAhead() const;
    /// Follows `count` of the bytes ahead without looking at them (at most bodyBytesAhead()).
    std::vector<Event> skipBody(qint64 count);
    /// Frames nothing more, as after a refusal: for a request refused by the caller itself.
    void stop();

    /// Bytes followed since the connection began.
    qint64 position() const { return m_position; }
    /// Nothing of a next request has arrived, and nothing has stopped the framing.
    bool isBetweenRequests() const;
    /// A header block has begun and is not complete yet.
    bool isInHead() const;
    /// A request's head is complete and its body (data, chunk lines, trailer) is not.
    bool isInBody() const;
    /// Refused or stopped.
    bool hasEnded() const { return m_stage == Stage::Ended; }

private:
    enum class Stage { Header, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Ended };

    qsizetype _readHead(QByteArrayView bytes, std::vector<Event> &events);
    void _headComplete(std::vector<Event> &events);
    qint64 _takeData(qint64 count, std::vector<Event> &events);
    qsizetype _readLine(QByteArrayView bytes, std::vector<Event> &events);
    void _chunkSize(const QByteArray &line, std::vector<Event> &events);
    qsizetype _endChunkData(QByteArrayView bytes);
    void _expect(qint64 bytes, std::vector<Event> &events);
    void _complete(std::vector<Event> &events);
    void _refuse(int status, const QByteArray &reason, std::vector<Event> &events);

    qint64 m_maxHeaderBytes;
    int m_maxHeaderFields;
    qint64 m_maxBodyBytes;
    Stage m_stage = Stage::Header;
    QByteArray m_line;      ///< the header block or chunk line read so far
    qint64 m_remaining = 0; ///< bytes left of the body or the current chunk
    qint64 m_bodyBytes = 0; ///< body bytes of the current request so far
    qint64 m_position = 0;
};
