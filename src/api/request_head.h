#pragma once

#include <QByteArray>
#include <QtGlobal>

/// What the connection guard takes from a request's header block (request line and header
/// lines up to the blank line): how its body is framed and how the connection goes on after
/// it. It reads every header line the way the HTTP module will, or rejects the block, so
/// that the two never disagree on where a request ends.
class RequestHead
{
public:
    enum class Verdict {
        Accepted,
        /// A header line continues the one before it (obsolete line folding): the HTTP
        /// module would join it to that header, where the guard would not see it.
        Folded,
        /// More header lines than the HTTP module keeps; it would drop all of them.
        TooManyFields,
    };

    /// Reads `block`, which ends with its blank line; `maxFields` header lines are accepted.
    static RequestHead read(const QByteArray &block, int maxFields);

    Verdict verdict = Verdict::Accepted;
    /// The announced body length; 0 when none (or none that is a number) is announced.
    qint64 contentLength = 0;
    bool chunked = false;
    /// "Expect: 100-continue": the client waits for an interim answer before the body.
    bool expectsContinue = false;
    /// "Connection: close", or HTTP/1.0 without "Connection: keep-alive": the connection
    /// ends with this request's answer.
    bool closesAfterAnswer = false;

    bool operator==(const RequestHead &) const = default;
};
