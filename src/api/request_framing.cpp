/*
 * Works as a state machine: feed() hands the unread rest of its input to the reader for the
 * current stage, and that reader returns how many bytes it used. A complete head leads to Body, to
 * ChunkSize or straight back to Header, while chunks cycle through ChunkSize, ChunkData and
 * ChunkDataEnd until a zero size leads to Trailer. m_line carries an unfinished header block or
 * line from one call to the next. The readers advance m_position themselves, so an event's
 * position depends on whether it is made before or after that step.
 */
#include "api/request_framing.h"

#include <QList>

#include <algorithm>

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
    // The earlier blank line wins: in "a\n\nb\r\n\r\n" lf is 1 and crlf is 4, so the block ends at
    // 3.
    if (lf < 0 || (crlf >= 0 && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

RequestFraming::Event event(RequestFraming::Event::Kind kind, qint64 at)
{
    RequestFraming::Event made;
    made.kind = kind;
    made.at = at;
    return made;
}

const QByteArray HeaderTooLarge = QByteArrayLiteral("Request Header Fields Too Large");
const QByteArray PayloadTooLarge = QByteArrayLiteral("Payload Too Large");

} // namespace

RequestFraming::RequestFraming(const HttpLimits &limits)
    : m_maxHeaderBytes(limits.maxHeaderBytes)
    , m_maxHeaderFields(limits.maxHeaderFields)
    , m_maxBodyBytes(limits.maxBodyBytes)
{
}

std::vector<RequestFraming::Event> RequestFraming::feed(QByteArrayView bytes)
{
    std::vector<Event> events;
    qsizetype at = 0;
    // One piece may hold several requests, so the loop runs on after a complete one. A refusal
    // sets Ended and leaves the rest of the piece unread.
    while (at < bytes.size() && m_stage != Stage::Ended) {
        const QByteArrayView rest = bytes.sliced(at);
        switch (m_stage) {
        case Stage::Header:
            at += _readHead(rest, events);
            break;
        case Stage::Body:
        case Stage::ChunkData:
            at += _takeData(rest.size(), events);
            break;
        case Stage::ChunkSize:
        case Stage::Trailer:
            at += _readLine(rest, events);
            break;
        case Stage::ChunkDataEnd:
            at += _endChunkData(rest);
            break;
        case Stage::Ended:
            break;
        }
    }
    return events;
}

qint64 RequestFraming::bodyBytesAhead() const
{
    // Size lines, chunk line breaks and trailers give 0, because they have to be read through
    // feed().
    return m_stage == Stage::Body || m_stage == Stage::ChunkData ? m_remaining : 0;
}

std::vector<RequestFraming::Event> RequestFraming::skipBody(qint64 count)
{
    std::vector<Event> events;
    // A count beyond the body is cut to what is left, and zero or less does nothing.
    const qint64 taken = std::min(count, bodyBytesAhead());
    if (taken > 0)
        _takeData(taken, events);
    return events;
}

void RequestFraming::stop()
{
    // m_remaining may keep an old value here; bodyBytesAhead() checks the stage first and gives 0.
    m_stage = Stage::Ended;
    m_line = QByteArray();
}

bool RequestFraming::isBetweenRequests() const
{
    return m_stage == Stage::Header && m_line.isEmpty();
}

bool RequestFraming::isInHead() const
{
    return m_stage == Stage::Header && !m_line.isEmpty();
}

bool RequestFraming::isInBody() const
{
    return m_stage != Stage::Header && m_stage != Stage::Ended;
}

qsizetype RequestFraming::_readHead(QByteArrayView bytes, std::vector<Event> &events)
{
    // An empty m_line marks the first byte of a block. The event is made before m_position moves,
    // so it points at that byte.
    if (m_line.isEmpty())
        events.push_back(event(Event::Kind::RequestBegins, m_position));
    // Needed to turn an index in m_line into a count of new bytes: with 10 bytes held and a block
    // ending at 14, only 4 of the new bytes are used.
    const qsizetype before = m_line.size();
    // One byte past the limit is enough to know the block is too large.
    const qsizetype take = std::min<qsizetype>(bytes.size(), m_maxHeaderBytes - before + 1);
    m_line.append(bytes.first(take));
    // The blank line may have begun in the bytes before.
    const qsizetype end = headerEnd(m_line, std::max<qsizetype>(0, before - 3));
    // The extra byte can itself complete the blank line, so a found end is checked against the
    // limit as well. With a limit of 100, the refusal comes after 101 bytes of the block, however
    // they were split.
    if (end < 0 || end > m_maxHeaderBytes) {
        m_position += take;
        if (m_line.size() > m_maxHeaderBytes)
            _refuse(431, HeaderTooLarge, events);
        return take;
    }
    // The bytes after the blank line belong to the body or the next request.
    m_position += end - before;
    m_line.truncate(end);
    _headComplete(events);
    return end - before;
}

void RequestFraming::_headComplete(std::vector<Event> &events)
{
    const RequestHead head = RequestHead::read(m_line, m_maxHeaderFields);
    // Chunk lines are gathered in the same buffer, so a leftover head would end up in front of the
    // first size line.
    m_line.clear();
    m_bodyBytes = 0;
    switch (head.verdict) {
    case RequestHead::Verdict::Accepted:
        break;
    case RequestHead::Verdict::Folded:
        _refuse(400, QByteArrayLiteral("Bad Request"), events);
        return;
    case RequestHead::Verdict::TooManyFields:
        _refuse(431, HeaderTooLarge, events);
        return;
    }
    // For a chunked body the announced length is ignored; _chunkSize() applies the limit chunk by
    // chunk.
    if (!head.chunked && head.contentLength > m_maxBodyBytes) {
        _refuse(413, PayloadTooLarge, events);
        return;
    }
    Event complete = event(Event::Kind::HeadComplete, m_position);
    complete.head = head;
    events.push_back(std::move(complete));
    if (head.chunked) {
        // Each chunk is announced as its size line arrives.
        m_stage = Stage::ChunkSize;
    } else if (head.contentLength == 0) {
        _complete(events);
    } else {
        _expect(head.contentLength, events);
        m_remaining = head.contentLength;
        m_stage = Stage::Body;
    }
}

qint64 RequestFraming::_takeData(qint64 count, std::vector<Event> &events)
{
    // With 10 bytes left, pieces of 4 and 9 give 4 and then 6; the last 3 stay with feed() for the
    // next stage.
    const qint64 taken = std::min(m_remaining, count);
    m_remaining -= taken;
    m_position += taken;
    // The stage changes as soon as nothing is left, so Body and ChunkData always have bytes to
    // come between calls.
    if (m_remaining == 0) {
        if (m_stage == Stage::Body)
            _complete(events);
        else
            m_stage = Stage::ChunkDataEnd;
    }
    return taken;
}

qsizetype RequestFraming::_readLine(QByteArrayView bytes, std::vector<Event> &events)
{
    const bool trailer = m_stage == Stage::Trailer;
    const qsizetype limit = trailer ? m_maxHeaderBytes : MaxChunkLine;
    const qsizetype newline = bytes.indexOf('\n');
    // One byte past the limit is enough to know the line is too long.
    const qsizetype take = std::min<qsizetype>(newline < 0 ? bytes.size() : newline + 1, limit - m_line.size() + 1);
    m_line.append(bytes.first(take));
    m_position += take;
    if (m_line.size() > limit) {
        _refuse(trailer ? 431 : 413, trailer ? HeaderTooLarge : PayloadTooLarge, events);
        return take;
    }
    if (!m_line.endsWith('\n'))
        return take;
    // Trimming removes the line break, so the blank line that ends a trailer becomes empty. The
    // text is copied out before m_line is cleared, since the next stage needs that buffer empty.
    const QByteArray line = m_line.trimmed();
    m_line.clear();
    if (!trailer)
        _chunkSize(line, events);
    else if (line.isEmpty())
        _complete(events);
    return take;
}

void RequestFraming::_chunkSize(const QByteArray &line, std::vector<Event> &events)
{
    bool valid = false;
    // Extensions after a semicolon are dropped and the rest is read as hexadecimal: "1A;x=y" gives
    // 26.
    const qint64 size = line.split(';').value(0).trimmed().toLongLong(&valid, 16);
    if (!valid || size < 0) {
        // m_bodyBytes keeps its sum here; _headComplete() resets it once the next block is read.
        events.push_back(event(Event::Kind::Unframed, m_position));
        m_stage = Stage::Header;
        return;
    }
    if (size == 0) {
        m_stage = Stage::Trailer;
        return;
    }
    // Compared this way round, a size near the largest number cannot overflow the sum.
    if (size > m_maxBodyBytes - m_bodyBytes) {
        _refuse(413, PayloadTooLarge, events);
        return;
    }
    // Sizes are added when announced, before their data arrives. With a limit of 100 and 90
    // counted, a chunk of 10 passes and one of 11 is refused.
    m_bodyBytes += size;
    _expect(size, events);
    m_remaining = size;
    m_stage = Stage::ChunkData;
}

qsizetype RequestFraming::_endChunkData(QByteArrayView bytes)
{
    // Up to the line break after a chunk's data.
    const qsizetype newline = bytes.indexOf('\n');
    // Without a line break all bytes are used and the stage stays, so CR and LF may arrive in
    // separate calls.
    const qsizetype used = newline < 0 ? bytes.size() : newline + 1;
    m_position += used;
    if (newline >= 0)
        m_stage = Stage::ChunkSize;
    return used;
}

void RequestFraming::_expect(qint64 bytes, std::vector<Event> &events)
{
    Event expected = event(Event::Kind::BodyExpected, m_position);
    expected.bytes = bytes;
    events.push_back(std::move(expected));
}

void RequestFraming::_complete(std::vector<Event> &events)
{
    events.push_back(event(Event::Kind::RequestComplete, m_position));
    // Returning to Header with an empty m_line is what makes isBetweenRequests() true and lets the
    // next byte begin a new request.
    m_stage = Stage::Header;
    m_line.clear();
    m_remaining = 0;
    m_bodyBytes = 0;
}

void RequestFraming::_refuse(int status, const QByteArray &reason, std::vector<Event> &events)
{
    Event refused = event(Event::Kind::Refused, m_position);
    refused.status = status;
    refused.reason = reason;
    events.push_back(std::move(refused));
    stop();
}
