/*
 * Holds the encoder to Qt's own output: whatever bytes go in, the text must equal
 * `QByteArray::toBase64`. Each test loops over the list from `encoders()`, so the dispatching
 * entry point and every instruction level the processor supports face the same kinds of input,
 * with the encoder's name in the trace of a failure. The inputs go from short lengths and single
 * six-bit values to random blocks at odd offsets and one of 40 MiB. The generators have fixed
 * seeds, so a failure repeats.
 */
#include "api/base64_encoder.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Encode = std::function<void(const char *, qint64, char *)>;

struct EncoderCase
{
    std::string name;
    Encode encode;
};

/// The dispatching encoder and each level of instructions this processor has.
std::vector<EncoderCase> encoders()
{
    using I = Base64Encoder::Instructions;
    std::vector<EncoderCase> cases{{"dispatching", &Base64Encoder::encode}};
    const std::pair<I, const char *> levels[] = {{I::Scalar, "scalar"}, {I::Ssse3, "SSSE3"}, {I::Avx2, "AVX2"}};
    for (const auto &[level, name] : levels) {
        // Relies on the enumerators being ordered from least to most demanding; a level above
        // `best()` would run instructions this processor lacks.
        if (level <= Base64Encoder::best()) {
            cases.push_back({name, [level = level](const char *from, qint64 size, char *to) {
                                 Base64Encoder::encodeWith(level, from, size, to);
                             }});
        }
    }
    return cases;
}

QByteArray randomBytes(QRandomGenerator &random, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random.bounded(256));
    return bytes;
}

/// The text of `input` written into a buffer with guard bytes on both sides, which must stay.
QByteArray encoded(const Encode &encode, const QByteArray &input)
{
    constexpr qint64 Guard = 32;
    const qint64 length = Base64Encoder::encodedSize(input.size());
    // '#' is not in the Base64 alphabet, so a stray character of text cannot pass for an untouched
    // guard byte.
    QByteArray buffer(length + 2 * Guard, '#');
    encode(input.constData(), input.size(), buffer.data() + Guard);
    EXPECT_EQ(buffer.left(Guard), QByteArray(Guard, '#')) << "wrote before the text";
    EXPECT_EQ(buffer.right(Guard), QByteArray(Guard, '#')) << "wrote past the text";
    return buffer.mid(Guard, length);
}

} // namespace

TEST(Base64EncoderTest, EveryLengthUpToAHundredGivesQtsText)
{
    QRandomGenerator random(27);
    for (const EncoderCase &encoder : encoders()) {
        SCOPED_TRACE(encoder.name.c_str());
        // Covers all three remainders modulo 3, hence endings with no, one and two '=' signs, and
        // the empty input.
        for (qint64 size = 0; size <= 100; ++size) {
            // Random bytes and the extremes, since the vector path's ranges end at 25, 51, 61, 62.
            const QByteArray inputs[] = {randomBytes(random, size), QByteArray(size, '\xff'),
                                         QByteArray(size, '\0')};
            for (const QByteArray &input : inputs)
                EXPECT_EQ(encoded(encoder.encode, input), input.toBase64()) << "length " << size;
        }
    }
}

TEST(Base64EncoderTest, EverySixBitValueInEveryPositionGivesQtsText)
{
    // Each of the 64 values at each of the four positions of a group, across a vector's width.
    QByteArray input;
    for (unsigned v = 0; v < 64; ++v) {
        for (unsigned position = 0; position < 4; ++position) {
            // Puts `v` in one six-bit slot and leaves the other three zero. With v = 5 and
            // position = 1 the group is 5 << 12 = 0x5000, its bytes are 00 50 00 and its text is
            // "AFAA".
            const unsigned group = v << (6 * (3 - position));
            input.append(static_cast<char>(group >> 16));
            input.append(static_cast<char>(group >> 8));
            input.append(static_cast<char>(group));
        }
    }
    for (const EncoderCase &encoder : encoders()) {
        SCOPED_TRACE(encoder.name.c_str());
        EXPECT_EQ(encoded(encoder.encode, input), input.toBase64());
    }
}

TEST(Base64EncoderTest, RandomBlocksOfRandomLengthAndOffsetGiveQtsText)
{
    QRandomGenerator random(9);
    const QByteArray pool = randomBytes(random, 1 << 20);
    for (int round = 0; round < 300; ++round) {
        const qint64 offset = random.bounded(64);
        // The first 200 rounds stay below 2000 bytes, the last 100 may take nearly the whole pool.
        // `bounded` excludes its limit, so offset + size stays inside the pool.
        const qint64 size = random.bounded(round < 200 ? 2000 : int(pool.size() - offset));
        const QByteArray input = pool.mid(offset, size);
        for (const EncoderCase &encoder : encoders()) {
            SCOPED_TRACE(encoder.name.c_str());
            // An unaligned start: the vector path loads sixteen bytes at any address.
            QByteArray text(Base64Encoder::encodedSize(size), '?');
            encoder.encode(pool.constData() + offset, size, text.data());
            ASSERT_EQ(text, input.toBase64()) << "offset " << offset << ", length " << size;
        }
    }
}

TEST(Base64EncoderTest, ALargeInputGivesQtsText)
{
    QRandomGenerator random(40);
    const QByteArray input = randomBytes(random, 40 * 1024 * 1024 + 2);
    for (const EncoderCase &encoder : encoders()) {
        SCOPED_TRACE(encoder.name.c_str());
        QByteArray text(Base64Encoder::encodedSize(input.size()), '?');
        encoder.encode(input.constData(), input.size(), text.data());
        // Compared inside `EXPECT_TRUE`, so a mismatch does not print two texts of some 56 million
        // characters.
        EXPECT_TRUE(text == input.toBase64());
    }
}
