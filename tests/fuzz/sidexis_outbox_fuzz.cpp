// The Sidexis message reader on an outbox file's bytes: cutting into messages and lines,
// splitting into pieces and reading image notices from them.

#include "foundation/utils/cp850_codec.h"
#include "foundation/utils/plain_file_name.h"
#include "peers/sidexis/sidexis_message.h"
#include "peers/sidexis/sidexis_notice.h"
#include "fuzz_check.h"

#include <QList>
#include <QUuid>

#include <algorithm>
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

QString dateText(const std::optional<QDateTime> &date)
{
    return date ? date->date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// A notice read from a message holds what the inbox relies on, and its fields framed again
// give the same notice.
void checkNotice(const QByteArray &message)
{
    const QString key = QStringLiteral("work/0");
    const Result<std::optional<SidexisNotice>> read = SidexisNotice::read(message, key, std::nullopt);
    const QList<QByteArray> pieces = SidexisMessage::pieces(message);
    const bool usable = SidexisMessage::token(pieces) == 'M' && pieces.size() >= 11 && !pieces.at(5).isEmpty()
        && !pieces.at(10).isEmpty();
    fuzzCheck(read.isErr() || read.value().has_value() == usable, "a notice is read from every usable M token only");
    if (read.isErr()) {
        fuzzCheck(usable && !PlainFileName::accepts(Cp850Codec::decodeBytes(pieces.at(10))),
                  "only a file name that leads elsewhere is refused");
        return;
    }
    if (!read.value())
        return;
    const SidexisNotice &notice = *read.value();
    fuzzCheck(!notice.patid.isEmpty() && PlainFileName::accepts(notice.fileName),
              "a notice names a patient and a file beside the outbox");
    fuzzCheck(PlainFileName::accepts(notice.storedFileName()) && notice.storedFileName().startsWith(notice.imageKey),
              "the stored image is named by its key, inside the image store");
    fuzzCheck(!QUuid::fromString(notice.imageKey).isNull() && !QUuid::fromString(notice.newOrderKey).isNull()
                  && notice.imageKey != notice.newOrderKey,
              "the keys of a notice are two different UUIDs");
    for (const std::optional<QDateTime> &date : {notice.birthday, notice.imageDate}) {
        fuzzCheck(!date || (date->isValid() && date->time() == QTime(0, 0)), "dates are valid and at midnight");
    }

    // Dates come back in their DD.MM.YYYY form, which only four-digit years of our era have;
    // the time is taken one character per byte but written in code page 850, which agree on
    // ASCII only.
    const auto fourDigits = [](const std::optional<QDateTime> &date) {
        return !date || (date->date().year() >= 1 && date->date().year() <= 9999);
    };
    const auto ascii = [](const QString &text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    };
    if (!fourDigits(notice.birthday) || !fourDigits(notice.imageDate) || !ascii(notice.imageTime.value_or(QString())))
        return;
    const Result<QByteArray> rebuilt = SidexisMessage::build(
        'M', {notice.lastname, notice.firstname, dateText(notice.birthday), notice.patid,
              notice.imageType.value_or(QString()), dateText(notice.imageDate), notice.imageTime.value_or(QString()),
              QString(), notice.fileName});
    if (rebuilt.isErr())
        return;
    const Result<std::optional<SidexisNotice>> again = SidexisNotice::read(rebuilt.value(), key, std::nullopt);
    fuzzCheck(again.isOk() && again.value() == notice, "a notice framed again reads as the same notice");
}

// A framed message's fields, decoded and framed again, give the same pieces.
void checkMessage(const QByteArray &message)
{
    checkNotice(message);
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
