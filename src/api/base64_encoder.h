#pragma once

#include <QtGlobal>

/// Standard Base64 (with "=" fill) of a block of bytes, the same text as QByteArray::toBase64
/// but several times as fast: image answers are hundreds of MB of Base64, and encoding was the
/// download's largest cost. Uses AVX2 or SSSE3 where the processor has them (checked once at
/// run time), otherwise a table of the 4096 two-character texts of 12 bits.
class Base64Encoder
{
public:
    /// The instructions an encoding uses, each level including the ones before it.
    enum class Instructions { Scalar, Ssse3, Avx2 };

    /// The length of the text of `size` bytes: 4·⌈size/3⌉.
    static constexpr qint64 encodedSize(qint64 size) { return (size + 2) / 3 * 4; }

    /// Writes the text of `size` bytes at `to`, which holds encodedSize(size) bytes.
    static void encode(const char *from, qint64 size, char *to);

    /// As encode, with the given instructions at most; levels above best() encode as best().
    static void encodeWith(Instructions instructions, const char *from, qint64 size, char *to);

    /// The best instructions this processor offers, which encode() uses.
    static Instructions best();
};
