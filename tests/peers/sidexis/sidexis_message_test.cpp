/*
 * Checks the byte layout of a Sidexis message and how a buffer of such bytes is taken apart again.
 * What build returns is fed to pieces, token, isFramedAt and cut, so the reading tests rest on the
 * layout that the first two tests fix. Unframed input is written by hand, with an explicit size
 * where 0x00 bytes lie inside the literal. The tests share no state.
 */
#include "peers/sidexis/sidexis_message.h"

#include <gtest/gtest.h>

namespace {

TEST(SidexisMessageTest, BuildFramesFieldsWithLengthTokenTerminatorsAndLineEnd)
{
    const Result<QByteArray> message = SidexisMessage::build('M', {QStringLiteral("Ab"), QString(), QStringLiteral("ü")});
    ASSERT_TRUE(message.isOk());
    // The length counts the whole message, itself included: 2 length bytes, token and 0x00, "Ab"
    // and 0x00, a lone 0x00 for the empty field, 0x81 and 0x00 for ü, CR LF, 12 in all. The
    // literal is split because \x00Ab would be read as one hex escape.
    const QByteArray expected = QByteArray("\x0C\x00M\x00" "Ab\x00\x00\x81\x00\r\n", 12);
    EXPECT_EQ(message.value(), expected);
}

TEST(SidexisMessageTest, BuildWritesLengthsAbove255LowByteFirstAndRejectsOverlongMessages)
{
    // 293 letters and 7 bytes of framing make 300, which is 0x012C, so 0x2C comes before 0x01.
    const Result<QByteArray> long300 = SidexisMessage::build('M', {QString(293, QLatin1Char('a'))});
    ASSERT_TRUE(long300.isOk());
    ASSERT_EQ(long300.value().size(), 300);
    EXPECT_EQ(static_cast<unsigned char>(long300.value().at(0)), 300 & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(long300.value().at(1)), 300 >> 8);

    // With its framing this would take 65542 bytes, more than two length bytes can express.
    const Result<QByteArray> tooLong = SidexisMessage::build('M', {QString(0xFFFF, QLatin1Char('a'))});
    EXPECT_TRUE(tooLong.isErr());
}

TEST(SidexisMessageTest, PiecesKeepTheLineNumberingForShortAndLongMessages)
{
    struct Case
    {
        const char *name;
        int fieldLength;
    };
    // The messages are 21 and 418 bytes long. For 418 the high length byte is 0x01, so cutting at
    // 0x00 alone would join length and token into one piece and move the fields down by one.
    const Case cases[] = {{"short", 3}, {"256 bytes and more", 400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString field(c.fieldLength, QLatin1Char('x'));
        const QByteArray message = SidexisMessage::build('M', {QStringLiteral("Last"), field, QStringLiteral("f.jpg")}).value();
        const QList<QByteArray> pieces = SidexisMessage::pieces(message);
        ASSERT_EQ(pieces.size(), 6);
        EXPECT_EQ(pieces.at(0), message.left(1));
        EXPECT_EQ(SidexisMessage::token(pieces), 'M');
        EXPECT_EQ(pieces.at(2), "Last");
        EXPECT_EQ(pieces.at(3), field.toLatin1());
        EXPECT_EQ(pieces.at(4), "f.jpg");
        EXPECT_EQ(pieces.at(5), "");
    }
}

TEST(SidexisMessageTest, UnframedLinesAreCutAtEveryTerminator)
{
    // The declared length 5 does not match the 10 bytes, so this is no framed message. The tab
    // cuts just as 0x00 does, and two terminators in a row leave an empty piece.
    const QByteArray line("\x05\x00M\x00" "a\x00\x00" "b\x09" "c", 10);
    const QList<QByteArray> pieces = SidexisMessage::pieces(line);
    const QList<QByteArray> expected{"\x05", "M", "a", "", "b", "c"};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(SidexisMessage::token(SidexisMessage::pieces("x")), '\0');
}

TEST(SidexisMessageTest, IsFramedAtNeedsTheWholeMessageEndingInLineEnd)
{
    const QByteArray message = SidexisMessage::build('N', {QStringLiteral("a")}).value();
    EXPECT_TRUE(SidexisMessage::isFramedAt(message, 0));
    EXPECT_FALSE(SidexisMessage::isFramedAt(message.left(message.size() - 1), 0));
    QByteArray broken = message;
    broken[broken.size() - 1] = 'x';
    EXPECT_FALSE(SidexisMessage::isFramedAt(broken, 0));
    EXPECT_TRUE(SidexisMessage::isFramedAt(QByteArray("zz") + message, 2));
}

TEST(SidexisMessageTest, CutTakesMessagesByLengthAndOtherBytesByLine)
{
    using Cut = SidexisMessage::Cut;
    const QByteArray message = SidexisMessage::build('M', {QStringLiteral("a\r\nb")}).value();
    struct Case
    {
        const char *name;
        QByteArray data;
        qsizetype offset;
        bool writerGone;
        std::optional<Cut> expected;
    };
    // In the expected Cut the first number is the size of the content and the second how far to
    // move on, both counted from the offset: "abc" with CR LF gives 3 and 5. No value means wait
    // for more bytes, or that the offset is outside the data.
    const Case cases[] = {
        {"a framed message by its length, CR LF inside a field", message, 0, false, Cut{message.size(), message.size()}},
        {"a message after a line", "x\r\n" + message, 3, false, Cut{message.size(), message.size()}},
        {"a line without its CR LF", QByteArray("abc\r\nrest"), 0, false, Cut{3, 5}},
        {"an empty line", QByteArray("\r\nrest"), 0, false, Cut{0, 2}},
        {"a message still being written", message.left(message.size() - 1), 0, false, std::nullopt},
        {"a message start of two bytes", message.left(2), 0, false, std::nullopt},
        {"a line without end while written", QByteArray("abc"), 0, false, std::nullopt},
        {"a line without end once the writer is gone", QByteArray("abc"), 0, true, Cut{3, 3}},
        {"an unfinished message once the writer is gone", message.left(4), 0, true, Cut{4, 4}},
        {"a declared length without token and 0x00 is a line", QByteArray("\x20\x00" "ab\r\ncd", 8), 0, false, Cut{4, 6}},
        {"nothing at the end", message, message.size(), true, std::nullopt},
        {"nothing before the start", message, -1, true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SidexisMessage::cut(c.data, c.offset, c.writerGone), c.expected) << c.name;
}

} // namespace
