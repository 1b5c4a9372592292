/*
 * Goes through a header block once, line by line, and keeps the few values that decide body
 * framing and connection reuse. A line that breaks a rule ends the reading at once, so the other
 * members are complete only when the verdict is Accepted.
 */
#include "api/request_head.h"

#include <QList>

namespace {

// The token must be passed in lower case, as only the candidates are lowered. Whole list entries
// are compared, so "closed" does not match "close".
bool hasToken(const QByteArray &value, const QByteArray &token)
{
    const QList<QByteArray> tokens = value.split(',');
    for (const QByteArray &candidate : tokens) {
        if (candidate.trimmed().toLower() == token)
            return true;
    }
    return false;
}

} // namespace

RequestHead RequestHead::read(const QByteArray &block, int maxFields)
{
    RequestHead head;
    QList<QByteArray> lines = block.split('\n');
    // The request line, then the header lines; the blank line ends the block.
    const QByteArray requestLine = lines.isEmpty() ? QByteArray() : lines.takeFirst().trimmed();
    const bool http10 = requestLine.endsWith("HTTP/1.0");
    bool keepAlive = false;
    bool close = false;
    int fields = 0;
    for (const QByteArray &line : std::as_const(lines)) {
        if (line.isEmpty() || line == "\r")
            continue;
        // RFC 9112, 5.2: a server may reject obsolete line folding with 400.
        if (line.startsWith(' ') || line.startsWith('\t')) {
            head.verdict = Verdict::Folded;
            return head;
        }
        // Counted before the colon is looked for, so a line without one uses up a field too. With
        // a maximum of 2, the third line is rejected.
        if (++fields > maxFields) {
            head.verdict = Verdict::TooManyFields;
            return head;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool valid = false;
            const qint64 length = value.toLongLong(&valid);
            if (valid && length > 0)
                head.contentLength = length;
        } else if (name == "transfer-encoding") {
            head.chunked = head.chunked || value.toLower().contains("chunked");
        } else if (name == "expect") {
            // An HTTP/1.0 client is never sent an interim answer (RFC 9110, 15.2).
            head.expectsContinue = !http10 && value.toLower() == "100-continue";
        } else if (name == "connection") {
            close = close || hasToken(value, "close");
            keepAlive = keepAlive || hasToken(value, "keep-alive");
        }
    }
    // Decided after the loop because several Connection lines may add up; "close" wins over
    // "keep-alive" in whatever order they came.
    head.closesAfterAnswer = close || (http10 && !keepAlive);
    return head;
}
