#pragma once

#include <QByteArray>
#include <QString>

/// IBM code page 850, the text encoding of the Sidexis mailbox messages. Bytes below 0x80
/// are ASCII; decoding accepts every byte, and encoding writes one byte per UTF-16 code
/// unit, "?" for a character the code page lacks.
class Cp850Codec
{
public:
    Cp850Codec() = delete;

    /// One character per byte.
    static QString decodeBytes(const QByteArray &bytes);

    /// One byte per UTF-16 code unit; characters without a code page 850 byte (the euro
    /// sign, C1 controls, each half of a surrogate pair) become "?".
    static QByteArray encodeString(const QString &text);
};
