#pragma once

#include "foundation/errors/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// The framing of the Sidexis mailbox messages. A message is: its total length as two bytes
/// (low byte first), the token letter, 0x00, each field's code page 850 bytes followed by
/// 0x00, and CR LF.
class SidexisMessage
{
public:
    SidexisMessage() = delete;

    /// Largest message the two length bytes can describe.
    static constexpr qsizetype MaximumLength = 0xFFFF;

    /// The bytes of one message; Err when the message would be longer than MaximumLength.
    static Result<QByteArray> build(char token, const QStringList &fields);

    /// The length a message starting at `offset` declares, or 0 when fewer than two bytes follow.
    static qsizetype declaredLength(const QByteArray &data, qsizetype offset);

    /// Whether the bytes from `offset` hold one whole framed message: a declared length of at
    /// least six that fits in `data` and whose last two bytes are CR LF.
    static bool isFramedAt(const QByteArray &data, qsizetype offset);

    /// Where one message or line of an outbox ends.
    struct Cut
    {
        /// Bytes of the message (length bytes through CR LF), or of the line without its CR LF.
        qsizetype length = 0;
        /// Bytes taken from the outbox: the message, or the line with its CR LF.
        qsizetype consumed = 0;

        friend bool operator==(const Cut &, const Cut &) = default;
    };

    /// Cuts the message or line that starts at `offset` of an outbox's bytes: a framed
    /// message by its length, anything else as a line at the next CR LF. None when nothing
    /// starts there, or while the bytes may still grow into a whole message or line (a
    /// declared length not all there yet after a token letter and 0x00, or no CR LF yet)
    /// unless `writerGone`, when the rest is one last line.
    static std::optional<Cut> cut(const QByteArray &data, qsizetype offset, bool writerGone);

    /// The pieces of one message or line, numbered as the mailbox readers always did: piece
    /// 0 the low length byte, piece 1 the token letter, piece 2 on the fields (and an empty
    /// last piece from the final terminator). A framed message (CR LF included) is cut by
    /// its framing, so the high length byte never counts; anything else is taken as a line
    /// without its CR LF and cut at every 0x00 or 0x09.
    static QList<QByteArray> pieces(const QByteArray &message);

    /// The token letter of a message or line as `pieces` reads it ('\0' when it has none).
    static char token(const QList<QByteArray> &pieces);
};
