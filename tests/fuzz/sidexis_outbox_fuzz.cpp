// The Sidexis message reader on an outbox file's bytes: cutting into messages and lines,
// splitting into pieces and decoding the fields of an image notice.

#include "foundation/utils/cp850_codec.h"
#include "peers/sidexis/sidexis_message.h"
#include "fuzz_check.h"

#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

struct Taken
{
    qsizetype offset = 0;
    QByteArray bytes;

    friend bool operator==(const Taken &, const Taken &) = default;
};

// Cuts from `offset` on as far as the bytes allow; with `writerGone` the whole rest.
QList<Taken> takeAll(const QByteArray &data, qsizetype offset, bool writerGone, qsizetype *end)
{
    QList<Taken> taken;
    while (const std::optional<SidexisMessage::Cut> cut = SidexisMessage::cut(data, offset, writerGone)) {
        fuzzCheck(cut->consumed > 0 && cut->length <= cut->consumed, "a cut takes bytes and no more than it hands out");
        fuzzCheck(offset + cut->consumed <= data.size(), "a cut stays within the outbox");
        fuzzCheck(cut->consumed == cut->length || data.mid(offset + cut->length, 2) == "\r\n",
                  "a line is taken with its CR LF");
        taken.append({offset, data.mid(offset, cut->length)});
        offset += cut->consumed;
    }
    *end = offset;
    return taken;
}

bool isWellFramed(const QByteArray &message)
{
    return SidexisMessage::isFramedAt(message, 0) && SidexisMessage::declaredLength(message, 0) == message.size()
        && message.at(2) >= 'A' && message.at(2) <= 'Z' && message.at(3) == '\0';
}

// A framed message's fields, decoded and framed again, give the same pieces.
void checkMessage(const QByteArray &message)
{
    const QList<QByteArray> pieces = SidexisMessage::pieces(message);
    fuzzCheck(!pieces.isEmpty(), "every message has pieces");
    const char token = SidexisMessage::token(pieces);
    if (token == 'M' && pieces.size() >= 11) {
        // The fields an image notice is read from.
        for (const qsizetype field : {2, 3, 5, 6, 10})
            fuzzCheck(Cp850Codec::decodeBytes(pieces.at(field)).size() == pieces.at(field).size(),
                      "notice fields decode one character per byte");
    }
    if (!isWellFramed(message) || pieces.size() < 3 || !pieces.last().isEmpty())
        return;
    QStringList fields;
    for (qsizetype i = 2; i + 1 < pieces.size(); ++i)
        fields.append(Cp850Codec::decodeBytes(pieces.at(i)));
    const Result<QByteArray> rebuilt = SidexisMessage::build(token, fields);
    fuzzCheck(rebuilt.isOk(), "a message read can be built again");
    fuzzCheck(rebuilt.value().size() == message.size(), "a message built again keeps its length");
    fuzzCheck(SidexisMessage::pieces(rebuilt.value()) == pieces, "a message built again gives the same pieces");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how much of the outbox was there at a first look; the rest is the outbox.
    const QByteArray outbox(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size) - 1);
    const qsizetype seen = outbox.isEmpty() ? 0 : data[0] % (outbox.size() + 1);

    qsizetype end = 0;
    const QList<Taken> whole = takeAll(outbox, 0, true, &end);
    fuzzCheck(end == outbox.size(), "once the writer is gone every byte is taken");
    for (const Taken &message : whole)
        checkMessage(message.bytes);

    // Reading while the writer is still at work loses or changes no message of a
    // well-formed outbox: a first look at part of it, then the rest.
    bool wellFormed = true;
    for (const Taken &message : whole)
        wellFormed = wellFormed && isWellFramed(message.bytes);
    if (wellFormed) {
        qsizetype resume = 0;
        QList<Taken> inTurns = takeAll(outbox.left(seen), 0, false, &resume);
        qsizetype rest = 0;
        inTurns.append(takeAll(outbox, resume, true, &rest));
        fuzzCheck(inTurns == whole, "reading in turns gives the messages of reading at once");
    }
    return 0;
}
