// The connection guard's reading of a header block: it accepts only blocks whose every header
// line the HTTP module reads the same way (no folded lines, no more lines than it keeps).

#include "api/request_head.h"
#include "fuzz_check.h"

#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int MaxFields = 8;

bool isFolded(const QByteArray &line)
{
    return line.startsWith(' ') || line.startsWith('\t');
}

bool isBlank(const QByteArray &line)
{
    return line.isEmpty() || line == "\r";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray block(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const RequestHead head = RequestHead::read(block, MaxFields);

    const QList<QByteArray> lines = block.split('\n');
    bool folded = false;
    int fields = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (isBlank(lines.at(i)))
            continue;
        folded = folded || isFolded(lines.at(i));
        ++fields;
    }
    switch (head.verdict) {
    case RequestHead::Verdict::Accepted:
        fuzzCheck(!folded, "a block with a folded line is never accepted");
        fuzzCheck(fields <= MaxFields, "a block with too many header lines is never accepted");
        fuzzCheck(head.contentLength >= 0, "an accepted length is never negative");
        break;
    case RequestHead::Verdict::Folded:
        fuzzCheck(folded, "a block refused as folded has a folded line");
        break;
    case RequestHead::Verdict::TooManyFields:
        fuzzCheck(fields > MaxFields, "a block refused for its length has too many header lines");
        break;
    }

    // A line folded into the first header is refused wherever the block would be accepted.
    if (lines.size() > 1 && head.verdict == RequestHead::Verdict::Accepted) {
        QByteArray withFold = lines.first() + "\n \tContent-Length: 1\r\n" + block.mid(lines.first().size() + 1);
        fuzzCheck(RequestHead::read(withFold, MaxFields + 1).verdict == RequestHead::Verdict::Folded,
                  "a folded line added to an accepted block is refused as folded");
    }
    return 0;
}
