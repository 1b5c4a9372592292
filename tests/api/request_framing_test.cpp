/*
 * Feeds byte streams of HTTP requests to RequestFraming and compares the events it returns, with
 * their positions in the stream, against a table. A FramingCase holds a stream and its events;
 * framed() cuts the stream into pieces, feeds them and joins the results, so one expected list
 * serves the whole stream, a cut at any place and single bytes. Small builders make the expected
 * events, and the lengths of the shared heads serve as base for the positions. Two further tests
 * ask a framer about its state between feeds and after it has ended.
 */
#include "api/request_framing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using Event = RequestFraming::Event;
using Kind = RequestFraming::Event::Kind;

// Found by GoogleTest's printer beside the type, so that a failure shows the events.
void PrintTo(const Event &event, std::ostream *os)
{
    // Indexed by the number of the kind, so the names must stand in the order of the enumerators,
    // with one for each kind.
    static const char *const names[] = {"RequestBegins", "HeadComplete", "BodyExpected",
                                        "RequestComplete", "Unframed", "Refused"};
    *os << names[static_cast<int>(event.kind)] << "@" << event.at;
    if (event.kind == Kind::HeadComplete)
        *os << "{length " << event.head.contentLength << (event.head.chunked ? ", chunked" : "")
            << (event.head.expectsContinue ? ", continue" : "") << (event.head.closesAfterAnswer ? ", closes" : "")
            << "}";
    if (event.kind == Kind::BodyExpected)
        *os << "{" << event.bytes << " bytes}";
    if (event.kind == Kind::Refused)
        *os << "{" << event.status << " " << event.reason.toStdString() << "}";
}

namespace {

// Low limits let short streams cross them: 64 bytes of head, 4 header lines and 32 bytes of body.
// HeadLimit below repeats the 64, so both must change together.
HttpLimits smallLimits()
{
    HttpLimits limits;
    limits.maxHeaderBytes = 64;
    limits.maxHeaderFields = 4;
    limits.maxBodyBytes = 32;
    return limits;
}

Event event(Kind kind, qint64 at)
{
    Event made;
    made.kind = kind;
    made.at = at;
    return made;
}

Event begins(qint64 at)
{
    return event(Kind::RequestBegins, at);
}

// Filled by designated initializers such as {.contentLength = 2, .closes = true}, which C++
// accepts only in the order of declaration, so moving a field can break the cases.
struct HeadFacts
{
    qint64 contentLength = 0;
    bool chunked = false;
    bool expectsContinue = false;
    bool closes = false;
};

Event head(qint64 at, HeadFacts facts = {})
{
    Event made = event(Kind::HeadComplete, at);
    made.head.contentLength = facts.contentLength;
    made.head.chunked = facts.chunked;
    made.head.expectsContinue = facts.expectsContinue;
    made.head.closesAfterAnswer = facts.closes;
    return made;
}

Event expected(qint64 at, qint64 bytes)
{
    Event made = event(Kind::BodyExpected, at);
    made.bytes = bytes;
    return made;
}

Event complete(qint64 at)
{
    return event(Kind::RequestComplete, at);
}

Event unframed(qint64 at)
{
    return event(Kind::Unframed, at);
}

Event refused(qint64 at, int status, const char *reason)
{
    Event made = event(Kind::Refused, at);
    made.status = status;
    made.reason = reason;
    return made;
}

void append(std::vector<Event> &events, std::vector<Event> more)
{
    events.insert(events.end(), more.begin(), more.end());
}

/// Feeds `stream` in pieces cut at `cuts` (ascending positions), as the bytes would arrive.
std::vector<Event> framed(const QByteArray &stream, const std::vector<qsizetype> &cuts, bool skipBodies = false)
{
    // One framer takes all the pieces, since it carries its place in a request from one feed to
    // the next.
    RequestFraming framing(smallLimits());
    std::vector<Event> events;
    qsizetype from = 0;
    std::vector<qsizetype> ends = cuts;
    // The end of the stream closes the last piece; without cuts it is the only one.
    ends.push_back(stream.size());
    for (const qsizetype end : ends) {
        // As the connection guard does: body bytes counted unseen, the rest looked at.
        if (skipBodies) {
            // Skips no more than the piece holds and no more than the body still lacks. With 4
            // body bytes due and a piece of 10, skipBody() gets 4 and feed() the other 6; with a
            // piece of 1 inside a body, feed() gets an empty view, which must add no event.
            const qint64 unseen = std::min<qint64>(end - from, framing.bodyBytesAhead());
            append(events, framing.skipBody(unseen));
            from += unseen;
        }
        append(events, framing.feed(QByteArrayView(stream).sliced(from, end - from)));
        from = end;
    }
    return events;
}

// Each length is computed from the array defined before it, so the pairs must keep this order. G
// is 27, C is 47, and P, which ends before the digits of the length, is 33.
const QByteArray Get = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
const qint64 G = Get.size();
const QByteArray ChunkedHead = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
const qint64 C = ChunkedHead.size();
const QByteArray PostHead = "POST / HTTP/1.1\r\nContent-Length: ";
const qint64 P = PostHead.size();

// Writes the true length of the body into the head. The extra text must be whole header lines with
// their line breaks: post("ab", "Connection: close\r\n") has a head of 33 + 1 + 2 + 19 + 2 = 57
// bytes, the P + 24 of its case.
QByteArray post(const QByteArray &body, const QByteArray &extra = {})
{
    return PostHead + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

struct FramingCase
{
    const char *name;
    QByteArray stream;
    std::vector<Event> events;
};

void PrintTo(const FramingCase &c, std::ostream *os)
{
    *os << c.name;
}

class RequestFramingTest : public ::testing::TestWithParam<FramingCase>
{
};

TEST_P(RequestFramingTest, GivesTheseEventsForTheWholeStream)
{
    EXPECT_EQ(framed(GetParam().stream, {}), GetParam().events);
}

// Cuts once between each two neighbouring bytes, so the cut also falls inside line breaks, numbers
// and chunk data. Feeding the body bytes and skipping them must give the same events.
TEST_P(RequestFramingTest, GivesTheSameEventsWhereverTheStreamIsCut)
{
    const FramingCase &c = GetParam();
    for (qsizetype cut = 1; cut < c.stream.size(); ++cut) {
        EXPECT_EQ(framed(c.stream, {cut}), c.events) << "cut at " << cut;
        EXPECT_EQ(framed(c.stream, {cut}, true), c.events) << "cut at " << cut << ", bodies skipped";
    }
}

TEST_P(RequestFramingTest, GivesTheSameEventsForTheStreamByteByByte)
{
    const FramingCase &c = GetParam();
    std::vector<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < c.stream.size(); ++cut)
        everyByte.push_back(cut);
    EXPECT_EQ(framed(c.stream, everyByte), c.events);
    EXPECT_EQ(framed(c.stream, everyByte, true), c.events) << "bodies skipped";
}

// Holds a blank line, so a framer that searched the body for the end of a head would report wrong
// positions.
const QByteArray Body = "{\r\n\r\n}";
// The data of the two chunks starts 3 and 19 bytes in: 3 for the first size line, then 4 of data,
// 2 of line break and 10 for the size line with its extension. The whole array has 29 bytes.
const QByteArray Chunks = "4\r\nabcd\r\n3;name=x\r\nxyz\r\n0\r\n\r\n";
const QByteArray Trailer = "0\r\nX-Sum: 1\r\n\r\n";
const qint64 HeadLimit = 64;
// Not set by smallLimits(). A size line is refused at its byte 4097, even when it has held only
// zeros so far.
const qint64 ChunkLineLimit = 4096;

// Chunk sizes are hexadecimal: in ChunksAddingUpPastTheLimit, 14 is 20 bytes and d is 13, together
// 33 against a limit of 32, so the refusal comes after the second size line, at C + 4 + 20 + 2 +
// 3. A refusal ends the list even where Get follows, while an unframed chunk lets the next request
// be read. The last argument turns the case names into test names, so they must be unique and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Streams, RequestFramingTest,
    ::testing::Values(
        FramingCase{"PlainGet", Get, {begins(0), head(G), complete(G)}},
        FramingCase{"LengthBodyHoldingABlankLine", post(Body),
                    {begins(0), head(P + 5, {.contentLength = 6}), expected(P + 5, 6), complete(P + 11)}},
        FramingCase{"PipelinedAfterABody", post(Body) + Get,
                    {begins(0), head(P + 5, {.contentLength = 6}), expected(P + 5, 6), complete(P + 11),
                     begins(P + 11), head(P + 11 + G), complete(P + 11 + G)}},
        FramingCase{"ChunksWithAnExtension", ChunkedHead + Chunks + Get,
                    {begins(0), head(C, {.chunked = true}), expected(C + 3, 4), expected(C + 19, 3),
                     complete(C + Chunks.size()), begins(C + Chunks.size()), head(C + Chunks.size() + G),
                     complete(C + Chunks.size() + G)}},
        FramingCase{"TrailerLines", ChunkedHead + "1\r\na\r\n" + Trailer,
                    {begins(0), head(C, {.chunked = true}), expected(C + 3, 1), complete(C + 6 + Trailer.size())}},
        FramingCase{"BytesBeforeTheLineBreakAfterChunkData", ChunkedHead + "2\r\nabXY\r\n0\r\n\r\n",
                    {begins(0), head(C, {.chunked = true}), expected(C + 3, 2), complete(C + 14)}},
        FramingCase{"LinesEndedByLineFeedsAlone", "POST / HTTP/1.1\nContent-Length: 2\n\nab" + Get,
                    {begins(0), head(35, {.contentLength = 2}), expected(35, 2), complete(37), begins(37),
                     head(37 + G), complete(37 + G)}},
        FramingCase{"AskingForContinue", post("ab", "Expect: 100-continue\r\n"),
                    {begins(0), head(P + 27, {.contentLength = 2, .expectsContinue = true}), expected(P + 27, 2),
                     complete(P + 29)}},
        FramingCase{"AskingForTheEnd", post("ab", "Connection: close\r\n"),
                    {begins(0), head(P + 24, {.contentLength = 2, .closes = true}), expected(P + 24, 2),
                     complete(P + 26)}},
        FramingCase{"Http10", "GET / HTTP/1.0\r\n\r\n", {begins(0), head(18, {.closes = true}), complete(18)}},
        FramingCase{"HeadAtTheLimit", "GET / HTTP/1.1\r\nX: " + QByteArray(HeadLimit - 23, 'a') + "\r\n\r\n",
                    {begins(0), head(HeadLimit), complete(HeadLimit)}},
        FramingCase{"HeadOverTheLimit", "GET / HTTP/1.1\r\nX: " + QByteArray(HeadLimit - 22, 'a') + "\r\n\r\n" + Get,
                    {begins(0), refused(HeadLimit + 1, 431, "Request Header Fields Too Large")}},
        FramingCase{"HeadNeverEndingPastTheLimit", "GET / HTTP/1.1\r\nX: " + QByteArray(200, 'a'),
                    {begins(0), refused(HeadLimit + 1, 431, "Request Header Fields Too Large")}},
        FramingCase{"FoldedLine", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n" + Get,
                    {begins(0), refused(28, 400, "Bad Request")}},
        FramingCase{"AsManyHeaderLinesAsKept", "GET / HTTP/1.1\r\nA:1\r\nB:2\r\nC:3\r\nD:4\r\n\r\n",
                    {begins(0), head(38), complete(38)}},
        FramingCase{"OneHeaderLineMore", "GET / HTTP/1.1\r\nA:1\r\nB:2\r\nC:3\r\nD:4\r\nE:5\r\n\r\n",
                    {begins(0), refused(43, 431, "Request Header Fields Too Large")}},
        FramingCase{"LengthOverTheLimit", post(QByteArray(33, 'x')),
                    {begins(0), refused(P + 6, 413, "Payload Too Large")}},
        FramingCase{"LengthAtTheLimit", post(QByteArray(32, 'x')),
                    {begins(0), head(P + 6, {.contentLength = 32}), expected(P + 6, 32), complete(P + 38)}},
        FramingCase{"ChunksAddingUpPastTheLimit", ChunkedHead + "14\r\n" + QByteArray(20, 'x') + "\r\nd\r\n",
                    {begins(0), head(C, {.chunked = true}), expected(C + 4, 20),
                     refused(C + 29, 413, "Payload Too Large")}},
        // Added to the body so far, this size would pass the largest number there is.
        FramingCase{"ChunkSizeNearTheLargestNumber", ChunkedHead + "1\r\nx\r\n7fffffffffffffff\r\n",
                    {begins(0), head(C, {.chunked = true}), expected(C + 3, 1),
                     refused(C + 24, 413, "Payload Too Large")}},
        FramingCase{"ChunkSizeLineTooLong", ChunkedHead + QByteArray(ChunkLineLimit + 10, '0') + "1\r\n",
                    {begins(0), head(C, {.chunked = true}), refused(C + ChunkLineLimit + 1, 413, "Payload Too Large")}},
        FramingCase{"TrailerLineTooLong", ChunkedHead + "0\r\nX: " + QByteArray(HeadLimit, 'a') + "\r\n\r\n",
                    {begins(0), head(C, {.chunked = true}),
                     refused(C + 3 + HeadLimit + 1, 431, "Request Header Fields Too Large")}},
        // What follows a chunk size that is none is read as the next request's head.
        FramingCase{"ChunkSizeThatIsNone", ChunkedHead + "zz\r\n" + Get,
                    {begins(0), head(C, {.chunked = true}), unframed(C + 4), begins(C + 4), head(C + 4 + G),
                     complete(C + 4 + G)}},
        FramingCase{"NegativeChunkSize", ChunkedHead + "-5\r\n",
                    {begins(0), head(C, {.chunked = true}), unframed(C + 4)}},
        FramingCase{"UnfinishedBody", post("abc").chopped(1),
                    {begins(0), head(P + 5, {.contentLength = 3}), expected(P + 5, 3)}}),
    [](const ::testing::TestParamInfo<FramingCase> &info) { return std::string(info.param.name); });

TEST(RequestFramingStateTest, TellsWhereInARequestTheConnectionIs)
{
    RequestFraming framing(smallLimits());
    EXPECT_TRUE(framing.isBetweenRequests());
    framing.feed("POST / HTTP/1.1\r\n");
    EXPECT_TRUE(framing.isInHead());
    EXPECT_FALSE(framing.isBetweenRequests());
    framing.feed("Content-Length: 5\r\n\r\nab");
    EXPECT_TRUE(framing.isInBody());
    EXPECT_FALSE(framing.isInHead());
    EXPECT_EQ(framing.bodyBytesAhead(), 3);
    // Asked for 10 bytes with 3 due, skipBody() stops at the end of the body, P + 10, and
    // completes the request there.
    EXPECT_EQ(framing.skipBody(10), std::vector<Event>{complete(P + 10)});
    EXPECT_TRUE(framing.isBetweenRequests());
    EXPECT_EQ(framing.bodyBytesAhead(), 0);
    EXPECT_EQ(framing.position(), P + 10);

    framing.feed(ChunkedHead + "2\r\nab");
    EXPECT_TRUE(framing.isInBody());
    EXPECT_EQ(framing.bodyBytesAhead(), 0) << "between the chunk's data and its line break";
    // The chunk of size 0 ends the data, but the request stays open until the blank line after the
    // trailer.
    framing.feed("\r\n0\r\n");
    EXPECT_TRUE(framing.isInBody()) << "in the trailer";
    EXPECT_EQ(framing.bodyBytesAhead(), 0);
}

TEST(RequestFramingStateTest, FramesNothingOnceStoppedOrRefused)
{
    RequestFraming stopped(smallLimits());
    // One of three body bytes is in, so two are still due when stop() comes; they must no longer
    // count as ahead.
    stopped.feed(post("abc").chopped(2));
    stopped.stop();
    EXPECT_TRUE(stopped.hasEnded());
    EXPECT_FALSE(stopped.isInBody());
    EXPECT_FALSE(stopped.isBetweenRequests());
    EXPECT_EQ(stopped.bodyBytesAhead(), 0);
    EXPECT_TRUE(stopped.feed("bc" + Get).empty());

    RequestFraming refusing(smallLimits());
    // The announced 40 bytes pass the limit of 32, so the refusal is the last event, and a valid
    // request fed afterwards gives none.
    EXPECT_EQ(refusing.feed(post(QByteArray(40, 'x'))).back().kind, Kind::Refused);
    EXPECT_TRUE(refusing.hasEnded());
    EXPECT_FALSE(refusing.isBetweenRequests());
    EXPECT_TRUE(refusing.feed(Get).empty());
}

} // namespace
