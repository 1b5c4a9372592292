/*
 * Runs RequestHead::read() over whole request heads and compares the verdict, and for accepted
 * heads the facts read from them, with a table. Each HeadCase is one head, from the request line
 * to the blank line, followed by its expected results.
 */
#include "api/request_head.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct HeadCase
{
    const char *name;
    QByteArray block;
    RequestHead::Verdict verdict;
    qint64 contentLength;
    bool chunked;
    bool expectsContinue;
    bool closes;
};

// These cases get numbers as test names, since no name generator is given. The name appears only
// through this printer, so it may hold spaces and slashes.
void PrintTo(const HeadCase &c, std::ostream *os)
{
    *os << c.name;
}

class RequestHeadTest : public ::testing::TestWithParam<HeadCase>
{
};

TEST_P(RequestHeadTest, ReadsTheBlockAsTheHttpModuleWould)
{
    const HeadCase &c = GetParam();
    // At most 4 header lines are allowed, the number the table counts on: A to D pass, and a fifth
    // line gives TooManyFields.
    const RequestHead head = RequestHead::read(c.block, 4);
    EXPECT_EQ(head.verdict, c.verdict);
    // A refused head is judged by its verdict alone; the zeros and false values in those rows are
    // fillers and claim nothing about the result.
    if (c.verdict != RequestHead::Verdict::Accepted)
        return;
    EXPECT_EQ(head.contentLength, c.contentLength);
    EXPECT_EQ(head.chunked, c.chunked);
    EXPECT_EQ(head.expectsContinue, c.expectsContinue);
    EXPECT_EQ(head.closesAfterAnswer, c.closes);
}

using V = RequestHead::Verdict;

// Letter case does not matter in header names and tokens, but a token must match as a whole: Close
// in a list ends the connection, closed does not. A length that is no number reads as 0 and the
// head is still accepted. HTTP/1.0 reverses the default: the connection closes unless keep-alive
// is asked for, and a wish for continue is not reported.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RequestHeadTest,
    ::testing::Values(
        HeadCase{"plain GET", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", V::Accepted, 0, false, false, false},
        HeadCase{"announced length", "POST / HTTP/1.1\r\ncontent-LENGTH:  12 \r\n\r\n", V::Accepted, 12, false,
                 false, false},
        HeadCase{"length that is no number", "POST / HTTP/1.1\r\nContent-Length: x1\r\n\r\n", V::Accepted, 0, false,
                 false, false},
        HeadCase{"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n", V::Accepted, 0, true,
                 false, false},
        HeadCase{"lines ended by LF alone", "POST / HTTP/1.1\nContent-Length: 3\n\n", V::Accepted, 3, false, false,
                 false},
        HeadCase{"folded length value", "POST / HTTP/1.1\r\nContent-Length:\r\n 400000000\r\n\r\n", V::Folded, 0,
                 false, false, false},
        HeadCase{"folded line with a tab", "POST / HTTP/1.1\r\nX-A: b\r\n\tTransfer-Encoding: chunked\r\n\r\n",
                 V::Folded, 0, false, false, false},
        HeadCase{"folded header of no interest", "GET / HTTP/1.1\r\nX-A: b\r\n c\r\n\r\n", V::Folded, 0, false,
                 false, false},
        HeadCase{"as many header lines as kept", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n",
                 V::Accepted, 0, false, false, false},
        HeadCase{"one header line more", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n",
                 V::TooManyFields, 0, false, false, false},
        HeadCase{"expects continue", "POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 5\r\n\r\n",
                 V::Accepted, 5, false, true, false},
        HeadCase{"HTTP/1.0 is never sent continue",
                 "POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", V::Accepted, 5, false,
                 false, true},
        HeadCase{"connection close among tokens", "GET / HTTP/1.1\r\nConnection: Upgrade, Close\r\n\r\n",
                 V::Accepted, 0, false, false, true},
        HeadCase{"close only as a whole token", "GET / HTTP/1.1\r\nConnection: closed\r\n\r\n", V::Accepted, 0,
                 false, false, false},
        HeadCase{"HTTP/1.0 ends the connection", "GET / HTTP/1.0\r\n\r\n", V::Accepted, 0, false, false, true},
        HeadCase{"HTTP/1.0 asking to keep it", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", V::Accepted, 0,
                 false, false, false}));

} // namespace
