// The connection guard's framing of the requests on a connection: the same events however the
// bytes arrive (cut into pieces, body bytes looked at or only counted), and events that
// describe the bytes: each head where a header block ends, read as RequestHead reads it
// alone, each body as long as announced, each request beginning where the one before ended.
//
// The input's first byte says how to cut: its low four bits how many piece lengths follow
// (each byte one length, used in turn), its high bit whether body bytes are only counted, as
// the guard counts them; the rest is the connection's bytes.

#include "api/request_framing.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Event = RequestFraming::Event;
using Kind = RequestFraming::Event::Kind;

// Low limits let a short input cross them: a header block of 257 bytes or a ninth field is already
// too much.
HttpLimits limits()
{
    HttpLimits small;
    small.maxHeaderBytes = 256;
    small.maxHeaderFields = 8;
    small.maxBodyBytes = 1024;
    return small;
}

void append(std::vector<Event> &events, const std::vector<Event> &more)
{
    events.insert(events.end(), more.begin(), more.end());
}

// Gives the reference result: the whole stream in a single feed, which the runs in pieces are
// compared with.
std::vector<Event> framedWhole(const QByteArray &stream)
{
    RequestFraming framing(limits());
    std::vector<Event> events = framing.feed(stream);
    // A refusal is the one excuse for stopping before the last byte.
    fuzzCheck(framing.hasEnded() || framing.position() == stream.size(), "every byte is followed until the end");
    fuzzCheck(!framing.hasEnded() || (!events.empty() && events.back().kind == Kind::Refused),
              "the framing ends only with a refusal");
    return events;
}

// Feeds the same bytes in pieces whose lengths are taken in turn. Lengths 3 and 5 cut ten bytes
// into 3, 5 and 2; without lengths the stream is one piece. Each length has to be at least 1, or
// the loop would not advance.
std::vector<Event> framedInPieces(const QByteArray &stream, const std::vector<qsizetype> &lengths, bool countBodies)
{
    RequestFraming framing(limits());
    std::vector<Event> events;
    qsizetype at = 0;
    for (std::size_t piece = 0; at < stream.size(); ++piece) {
        qsizetype length = std::min(lengths.empty() ? stream.size() : lengths[piece % lengths.size()], stream.size() - at);
        if (countBodies) {
            // Only the part of the piece that belongs to the announced body is counted unseen.
            // With a piece of 10 and 4 body bytes ahead, 4 are skipped and 6 are fed, since those
            // may already hold the next request's head.
            const qint64 unseen = std::min<qint64>(length, framing.bodyBytesAhead());
            append(events, framing.skipBody(unseen));
            at += unseen;
            length -= unseen;
        }
        // Taken after the skip, so the check below measures only the bytes that are fed.
        const qint64 before = framing.position();
        append(events, framing.feed(QByteArrayView(stream).sliced(at, length)));
        fuzzCheck(framing.hasEnded() || framing.position() == before + length, "a piece is followed whole");
        at += length;
    }
    return events;
}

/// Walks the events over the bytes they describe.
void checkEvents(const QByteArray &stream, const std::vector<Event> &events)
{
    const HttpLimits limit = limits();
    // Start of the open request, or -1 between requests. Together with inBody it tells which
    // events may come next.
    qint64 requestStart = -1;
    qint64 last = 0;
    bool inBody = false;
    bool chunked = false;
    qint64 bodyBytes = 0;
    bool ended = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event &event = events[i];
        fuzzCheck(!ended, "nothing follows a refusal");
        // Equal positions are allowed, because a head's end and the start of its body's count fall
        // on the same byte.
        fuzzCheck(event.at >= last && event.at <= stream.size(), "events come in the order of the bytes");
        last = event.at;
        switch (event.kind) {
        case Kind::RequestBegins:
            fuzzCheck(requestStart < 0 && !inBody, "a request begins only after the one before has ended");
            requestStart = event.at;
            break;
        case Kind::HeadComplete: {
            fuzzCheck(requestStart >= 0 && !inBody, "a head completes only within a request, before its body");
            // The event's position lies just behind the blank line, so the block runs from the
            // request's first byte through that line.
            const QByteArray block = stream.mid(requestStart, event.at - requestStart);
            fuzzCheck(block.size() <= limit.maxHeaderBytes, "a head let in is within the limit");
            fuzzCheck(block.endsWith("\n\n") || block.endsWith("\r\n\r\n"), "a head ends with its blank line");
            // Without its last byte the block may hold no blank line; if it did, the head should
            // have ended earlier. A block ending in "\r\n\r\n" loses its final line feed and so no
            // longer counts.
            fuzzCheck(!block.chopped(1).contains("\n\n") && !block.chopped(1).contains("\r\n\r\n"),
                      "a head ends at its first blank line");
            const RequestHead alone = RequestHead::read(block, limit.maxHeaderFields);
            fuzzCheck(alone == event.head && alone.verdict == RequestHead::Verdict::Accepted,
                      "a head is what RequestHead reads from its block");
            inBody = true;
            chunked = event.head.chunked;
            bodyBytes = 0;
            if (!chunked && event.head.contentLength > 0) {
                // Looks ahead in the list, testing the index first, since the events may stop
                // after this head.
                const bool announced = i + 1 < events.size() && events[i + 1].kind == Kind::BodyExpected
                                       && events[i + 1].at == event.at
                                       && events[i + 1].bytes == event.head.contentLength;
                fuzzCheck(announced, "a head's length is expected at once");
                const bool completed = i + 2 < events.size() && events[i + 2].kind == Kind::RequestComplete
                                       && events[i + 2].at == event.at + event.head.contentLength;
                // Holds in both directions. With a head ending at 40 and a length of 10, the
                // request completes at 50 if the stream has 50 bytes, and must not complete if it
                // has 49.
                fuzzCheck(completed == (event.at + event.head.contentLength <= stream.size()),
                          "a body of a given length completes when that many bytes have come");
            }
            if (!chunked && event.head.contentLength == 0) {
                const bool completed = i + 1 < events.size() && events[i + 1].kind == Kind::RequestComplete
                                       && events[i + 1].at == event.at;
                fuzzCheck(completed, "a request without a body completes with its head");
            }
            break;
        }
        case Kind::BodyExpected:
            fuzzCheck(inBody && event.bytes > 0, "bytes are expected only of a body");
            // A chunked body is announced in several parts, so the limit applies to their sum: 600
            // and then 500 bytes would break the 1024.
            bodyBytes += event.bytes;
            fuzzCheck(bodyBytes <= limit.maxBodyBytes, "the bytes expected of a body stay within the limit");
            break;
        case Kind::RequestComplete:
            fuzzCheck(inBody, "a request completes after its head");
            requestStart = -1;
            inBody = false;
            break;
        case Kind::Unframed:
            fuzzCheck(inBody && chunked, "only a chunked body can lose its framing");
            // The position is one past the line feed, hence the step back. It cannot be 0 here, as
            // a head has come before.
            fuzzCheck(stream.at(event.at - 1) == '\n', "the framing is lost at the end of a chunk-size line");
            requestStart = -1;
            inBody = false;
            break;
        case Kind::Refused:
            // May come during the head or the body, so inBody is not asked.
            fuzzCheck(requestStart >= 0, "a refusal belongs to a request");
            fuzzCheck(event.status == 400 || event.status == 413 || event.status == 431, "a refusal has its status");
            fuzzCheck(!event.reason.isEmpty(), "a refusal has its reason");
            ended = true;
            break;
        }
    }
    // No events at all is allowed too, as for an empty stream.
    fuzzCheck(events.empty() || (events.front().kind == Kind::RequestBegins && events.front().at == 0),
              "the first request begins with the first byte");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // A first byte of 0x83 means three piece lengths and counted bodies.
    const std::size_t cuts = data[0] & 0x0f;
    const bool countBodies = (data[0] & 0x80) != 0;
    // Keeps the reads of the lengths in bounds, and keeps the unsigned size - 1 - cuts below from
    // wrapping around. An input of exactly this size gives an empty stream.
    if (size < 1 + cuts)
        return 0;
    std::vector<qsizetype> lengths;
    // A length of 0 becomes 1, which framedInPieces relies on to come to an end.
    for (std::size_t i = 0; i < cuts; ++i)
        lengths.push_back(data[1 + i] == 0 ? 1 : data[1 + i]);
    const QByteArray stream(reinterpret_cast<const char *>(data + 1 + cuts), static_cast<qsizetype>(size - 1 - cuts));

    const std::vector<Event> whole = framedWhole(stream);
    checkEvents(stream, whole);
    fuzzCheck(framedInPieces(stream, lengths, countBodies) == whole, "the events do not depend on how the bytes are cut");
    if (!lengths.empty()) {
        const std::vector<qsizetype> byteByByte{1};
        // Uses the opposite way of handling bodies, so an input with piece lengths is run both
        // with body bytes fed and with body bytes counted.
        fuzzCheck(framedInPieces(stream, byteByByte, !countBodies) == whole,
                  "the events are the same when the bytes come one by one");
    }
    return 0;
}
