#pragma once

#include "core/errors/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

    /// The pieces of one message or line, numbered as the mailbox readers always did: piece
    /// 0 the low length byte, piece 1 the token letter, piece 2 on the fields (and an empty
    /// last piece from the final terminator). A framed message (CR LF included) is cut by
    /// its framing, so the high length byte never counts; anything else is taken as a line
    /// without its CR LF and cut at every 0x00 or 0x09.
    static QList<QByteArray> pieces(const QByteArray &message);

    /// The token letter of a message or line as `pieces` reads it ('\0' when it has none).
    static char token(const QList<QByteArray> &pieces);
};
