/*
 * Checks the conversion between QString and code page 850 bytes in both directions. Sample names
 * and a table of known pairs fix individual mappings, then loops over the 256 byte values and the
 * printable Latin-1 range show that decoding loses nothing. Characters without a byte become a
 * question mark, so encoding text can lose information where decoding bytes does not.
 */
#include "foundation/utils/cp850_codec.h"

#include <QSet>

#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray bytesOf(std::initializer_list<unsigned char> values)
{
    QByteArray bytes;
    for (const unsigned char value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

TEST(Cp850CodecTest, NamesRoundTripThroughTheCodePage)
{
    const QString name = QStringLiteral("M\u00FCller");
    // The u with diaeresis is byte 0x81 here, not 0xFC as in Latin-1; the ASCII letters keep their
    // values.
    const QByteArray bytes = bytesOf({0x4D, 0x81, 0x6C, 0x6C, 0x65, 0x72});
    EXPECT_EQ(Cp850Codec::encodeString(name), bytes);
    EXPECT_EQ(Cp850Codec::decodeBytes(bytes), name);

    const QString german = QStringLiteral("\u00C4rztin J\u00FCrgens, Stra\u00DFe 5, \u00D6d\u00DCr\u00E4\u00F6");
    EXPECT_EQ(Cp850Codec::decodeBytes(Cp850Codec::encodeString(german)), german);
}

TEST(Cp850CodecTest, UpperBytesMapToTheCodePageCharacters)
{
    // Checked in both directions. 0xD5 is the dotless i, where code page 858 has the euro sign,
    // which is why the euro sign has no byte in the tests below.
    const std::vector<std::pair<unsigned char, char16_t>> rows{
        {0x80, u'\u00C7'}, {0x81, u'\u00FC'}, {0x84, u'\u00E4'}, {0x8E, u'\u00C4'}, {0x94, u'\u00F6'},
        {0x98, u'\u00FF'}, {0x99, u'\u00D6'}, {0x9A, u'\u00DC'}, {0x9C, u'\u00A3'}, {0x9F, u'\u0192'},
        {0xB0, u'\u2591'}, {0xB3, u'\u2502'}, {0xB9, u'\u2563'}, {0xBA, u'\u2551'}, {0xC8, u'\u255A'},
        {0xCD, u'\u2550'}, {0xC4, u'\u2500'}, {0xCF, u'\u00A4'}, {0xD5, u'\u0131'},
        {0xDB, u'\u2588'}, {0xE1, u'\u00DF'}, {0xE6, u'\u00B5'}, {0xF0, u'\u00AD'}, {0xF2, u'\u2017'},
        {0xFD, u'\u00B2'}, {0xFE, u'\u25A0'}, {0xFF, u'\u00A0'},
    };
    for (const auto &[byte, codePoint] : rows) {
        const QByteArray bytes = bytesOf({byte});
        EXPECT_EQ(Cp850Codec::decodeBytes(bytes), QString(QChar(codePoint))) << "byte " << int(byte);
        EXPECT_EQ(Cp850Codec::encodeString(QString(QChar(codePoint))), bytes) << "byte " << int(byte);
    }
}

TEST(Cp850CodecTest, EveryByteDecodesToOneDistinctCharacterAndEncodesBack)
{
    QByteArray all;
    for (int value = 0; value < 256; ++value)
        all.append(static_cast<char>(value));

    const QString decoded = Cp850Codec::decodeBytes(all);
    ASSERT_EQ(decoded.size(), 256);
    for (int value = 0; value < 0x80; ++value)
        EXPECT_EQ(decoded.at(value).unicode(), value);
    // If two bytes shared a character, the set would hold fewer than 128 entries and one of the
    // bytes could not be encoded back.
    QSet<char16_t> upper;
    for (int value = 0x80; value < 256; ++value) {
        const char16_t codePoint = decoded.at(value).unicode();
        EXPECT_FALSE(codePoint < 0xA0) << "byte " << value << " decodes to an ASCII or C1 character";
        upper.insert(codePoint);
    }
    EXPECT_EQ(upper.size(), 128);
    EXPECT_EQ(Cp850Codec::encodeString(decoded), all);
}

TEST(Cp850CodecTest, EveryPrintableLatin1CharacterHasAByte)
{
    for (char16_t codePoint = 0xA0; codePoint <= 0xFF; ++codePoint) {
        const QString text(QChar{codePoint});
        const QByteArray encoded = Cp850Codec::encodeString(text);
        ASSERT_EQ(encoded.size(), 1);
        // A question mark is 0x3F, so this bound tells a real mapping from a replacement.
        EXPECT_GE(static_cast<unsigned char>(encoded.at(0)), 0x80) << "U+" << int(codePoint);
        EXPECT_EQ(Cp850Codec::decodeBytes(encoded), text) << "U+" << int(codePoint);
    }
}

TEST(Cp850CodecTest, CharactersWithoutAByteBecomeQuestionMarks)
{
    struct Case
    {
        const char *name;
        QString text;
        QByteArray expected;
    };
    const std::vector<Case> cases{
        {"euro sign", QStringLiteral("5\u20AC"), bytesOf({0x35, 0x3F})},
        {"o with double acute", QStringLiteral("Erd\u0151s"), QByteArray("Erd?s")},
        {"C1 controls", QStringLiteral("\u0080\u0085\u009F"), QByteArray("???")},
        {"surrogate pair gives two bytes", QStringLiteral("a\U0001F600b"), QByteArray("a??b")},
        {"question mark itself", QStringLiteral("?"), QByteArray("?")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Cp850Codec::encodeString(c.text), c.expected) << c.name;
}

TEST(Cp850CodecTest, AsciiAndEmptyInputPassUnchanged)
{
    // The explicit length of 22 keeps the leading and inner zero bytes, at which a plain C string
    // would end.
    const QByteArray ascii("\0N\0\\\\PRAXIS\\Velmora\r\n\x7F", 22);
    EXPECT_EQ(Cp850Codec::decodeBytes(ascii), QString::fromLatin1(ascii));
    EXPECT_EQ(Cp850Codec::encodeString(QString::fromLatin1(ascii)), ascii);
    EXPECT_TRUE(Cp850Codec::decodeBytes(QByteArray()).isEmpty());
    EXPECT_TRUE(Cp850Codec::encodeString(QString()).isEmpty());
}

} // namespace
