/*
 * Builds and takes apart length-prefixed mailbox messages, and falls back to plain lines for bytes
 * that do not fit the framing. A reader of an outbox calls cut to find where the next message or
 * line ends, then pieces on those bytes, then token on the pieces. cut and pieces both rely on
 * isFramedAt, so they agree on what counts as framed.
 */
#include "peers/sidexis/sidexis_message.h"

#include "foundation/utils/cp850_codec.h"

namespace {

// Neighbouring separators give an empty piece, so an empty field keeps its place and the later
// ones their numbers.
QList<QByteArray> splitFields(QByteArray bytes)
{
    // 0x00 and 0x09 both separate: the readers have always treated them alike.
    bytes.replace('\0', '\t');
    return bytes.split('\t');
}

} // namespace

Result<QByteArray> SidexisMessage::build(char token, const QStringList &fields)
{
    QByteArray body;
    body.append(token);
    body.append('\0');
    for (const QString &field : fields) {
        body.append(Cp850Codec::encodeString(field));
        body.append('\0');
    }
    body.append("\r\n");
    // The declared length counts its own two bytes: token N with the fields "A" and "B" makes a
    // body of 8 bytes and a total of 10, written as 0A 00.
    const qsizetype total = body.size() + 2;
    if (total > MaximumLength)
        return Err(AppError(QStringLiteral("Sidexis message of %1 bytes exceeds the limit of %2 bytes")
                                .arg(total)
                                .arg(MaximumLength)));
    QByteArray message;
    message.reserve(total);
    message.append(static_cast<char>(total & 0xFF));
    message.append(static_cast<char>((total >> 8) & 0xFF));
    message.append(body);
    return Ok(message);
}

qsizetype SidexisMessage::declaredLength(const QByteArray &data, qsizetype offset)
{
    if (offset < 0 || data.size() - offset < 2)
        return 0;
    // Read as unsigned, or bytes from 0x80 up would turn negative. 2C 01 gives 44 + 256 = 300.
    const auto low = static_cast<unsigned char>(data.at(offset));
    const auto high = static_cast<unsigned char>(data.at(offset + 1));
    return low | (high << 8);
}

bool SidexisMessage::isFramedAt(const QByteArray &data, qsizetype offset)
{
    const qsizetype length = declaredLength(data, offset);
    // Six bytes are the least a message can have: two for the length, the token, 0x00 and CR LF.
    if (length < 6 || data.size() - offset < length)
        return false;
    return data.at(offset + length - 2) == '\r' && data.at(offset + length - 1) == '\n';
}

std::optional<SidexisMessage::Cut> SidexisMessage::cut(const QByteArray &data, qsizetype offset, bool writerGone)
{
    if (offset < 0 || offset >= data.size())
        return std::nullopt;
    if (isFramedAt(data, offset)) {
        const qsizetype length = declaredLength(data, offset);
        return Cut{length, length};
    }
    const qsizetype available = data.size() - offset;
    const qsizetype declared = declaredLength(data, offset);
    // A message whose declared length is not all there yet may still be being written.
    // Only a start that looks like one (a token letter and 0x00) counts as such a message.
    const bool looksFramed = available < 4
        || (data.at(offset + 2) >= 'A' && data.at(offset + 2) <= 'Z' && data.at(offset + 3) == '\0');
    // Keeps a CR LF inside a half-written message from being taken for a line end; the length
    // bytes themselves can be one, as 0D 0A declares 2573. With fewer than four bytes there is no
    // telling yet, so they count as a possible message.
    const bool maybeIncomplete = declared >= 6 && declared > available && looksFramed;
    const qsizetype lineEnd = data.indexOf("\r\n", offset);
    if (!writerGone && (maybeIncomplete || lineEnd < 0))
        return std::nullopt;
    if (lineEnd < 0)
        return Cut{available, available};
    // "abc" with CR LF gives length 3 and consumed 5: its first two bytes declare 25185, but "c"
    // is no token letter, so it is cut as a line.
    return Cut{lineEnd - offset, lineEnd - offset + 2};
}

QList<QByteArray> SidexisMessage::pieces(const QByteArray &message)
{
    // The length bytes are set aside before splitting, since a low byte of 0x00 or 0x09 would act
    // as a separator and shift the numbering. 0A 00 N 00 A 00 B 00 CR LF gives 0A, N, A, B and an
    // empty piece.
    if (isFramedAt(message, 0) && declaredLength(message, 0) == message.size()) {
        QList<QByteArray> result{message.left(1)};
        result.append(splitFields(message.mid(2, message.size() - 4)));
        return result;
    }
    return splitFields(message);
}

char SidexisMessage::token(const QList<QByteArray> &pieces)
{
    return pieces.size() >= 2 && pieces.at(1).size() == 1 ? pieces.at(1).at(0) : '\0';
}
