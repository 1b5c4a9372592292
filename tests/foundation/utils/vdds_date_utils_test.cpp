/*
 * Tests the conversion between dates and their eight-character text, four for the year and two
 * each for month and day. Parsing is lenient about values but strict about form: parts out of
 * range roll over into a neighbouring month or year, while a text of another length or with
 * unreadable parts gives no date. Formatting writes back the calendar day, and namesNoDay tells
 * whether a text was only readable by rolling over. The tests tie the three together, so a change
 * to one has to keep the others in step.
 */
#include "foundation/utils/vdds_date_utils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QDateTime localMidnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::LocalTime);
}

TEST(VddsDateUtilsTest, FormatWritesTheCalendarDayZeroPadded)
{
    struct Case
    {
        const char *name;
        QDateTime dateTime;
        const char *expected;
    };
    // The two offset rows would change day if converted to UTC: 23:30 at twelve hours west is
    // already 6 March there, and 00:30 at fourteen hours east is still 4 March.
    const std::vector<Case> cases{
        {"late evening, local", QDateTime(QDate(1987, 3, 5), QTime(23, 59), Qt::LocalTime), "19870305"},
        {"three-digit year", localMidnight(999, 1, 1), "09990101"},
        {"one-digit year", QDateTime(QDate(5, 7, 4), QTime(12, 0), Qt::LocalTime), "00050704"},
        {"last day of the year", QDateTime(QDate(2024, 12, 31), QTime(0, 0, 1), Qt::LocalTime), "20241231"},
        {"no zone conversion, west of UTC",
         QDateTime(QDate(1987, 3, 5), QTime(23, 30), Qt::OffsetFromUTC, -12 * 3600), "19870305"},
        {"no zone conversion, east of UTC",
         QDateTime(QDate(1987, 3, 5), QTime(0, 30), Qt::OffsetFromUTC, 14 * 3600), "19870305"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VddsDateUtils::format(c.dateTime), QLatin1String(c.expected)) << c.name;
}

TEST(VddsDateUtilsTest, ParseReadsLocalMidnightAndRollsOverOutOfRangeParts)
{
    struct Case
    {
        const char *text;
        QDate expected;
    };
    // Month and day count on from the first of January. For "20249999", month 99 is 98 months
    // after January 2024, so March 2032, and day 99 is 98 days after 1 March, so 7 June. Zero
    // steps back by one: month 0 of 2024 is December 2023, and its day 0 is 30 November. Signs and
    // spaces may fill a part, as in "2024-1 1" with month -1.
    const std::vector<Case> cases{
        {"19870305", QDate(1987, 3, 5)},
        {"20240229", QDate(2024, 2, 29)},
        {"20240230", QDate(2024, 3, 1)},
        {"20230229", QDate(2023, 3, 1)},
        {"20241301", QDate(2025, 1, 1)},
        {"20240100", QDate(2023, 12, 31)},
        {"20240000", QDate(2023, 11, 30)},
        {"20249999", QDate(2032, 6, 7)},
        {"09990101", QDate(999, 1, 1)},
        {"+987 35 ", QDate(987, 3, 5)},
        {"2024-1 1", QDate(2023, 11, 1)},
        {"2024+2-1", QDate(2024, 1, 30)},
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> parsed = VddsDateUtils::parse(QLatin1String(c.text));
        // ASSERT leaves the test here, so the lines below never dereference an empty optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->date(), c.expected) << c.text;
        EXPECT_EQ(parsed->time(), QTime(0, 0)) << c.text;
        EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime) << c.text;
    }
}

TEST(VddsDateUtilsTest, ParseRejectsTextsThatAreNotEightDigitDates)
{
    // A part needs a number that fills it apart from a sign or spaces: "+ " and two blanks are no
    // month, and "0x12" is not read as a hexadecimal year.
    const QString texts[] = {
        QString(),
        QStringLiteral("1987035"),
        QStringLiteral("198703051"),
        QStringLiteral(" 2024-1 1"),
        QStringLiteral("1987030x"),
        QStringLiteral("abcd0305"),
        QStringLiteral("1987+ 05"),
        QStringLiteral("1987  05"),
        QStringLiteral("19.03.05"),
        QStringLiteral("1987\u0663\u0660305"),
        QStringLiteral("0x120305"),
    };
    for (const QString &text : texts)
        EXPECT_FALSE(VddsDateUtils::parse(text).has_value()) << text.toStdString();
}

TEST(VddsDateUtilsTest, FormatOfAParsedDateGivesTheTextBack)
{
    // Years before 1 AD too: the text counts them astronomically (0000 is 1 BC).
    for (const char *text : {"19870305", "20000229", "00010101", "99991231", "00000101", "-0250309", "-9990101"}) {
        const std::optional<QDateTime> parsed = VddsDateUtils::parse(QLatin1String(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(VddsDateUtils::format(*parsed), QLatin1String(text));
    }
}

// Such a date would be written with nine characters, or not read back.
TEST(VddsDateUtilsTest, ParseRejectsDatesRolledOutOfTheFourDigitYears)
{
    for (const char *text : {"99991301", "99991232", "-999-101", "-9990100"})
        EXPECT_FALSE(VddsDateUtils::parse(QLatin1String(text)).has_value()) << text;
}

} // namespace

TEST(VddsDateUtilsTest, NamesNoDayTellsDatesThatOnlyExistRolledOver)
{
    struct Case
    {
        const char *text;
        bool namesNoDay;
    };
    // The form alone does not decide: "+987 35 " reads as 5 March 987 and names a day, while
    // "2024-1 1" has month -1 and does not. Year 0 and negative years count as naming no day,
    // although parse reads "00000101" and format gives it back.
    const std::vector<Case> cases{
        {"00000000", true},  {"99999999", true},  {"19700230", true},  {"20230229", true},
        {"20241301", true},  {"20240100", true},  {"20240431", true},  {"00000101", true},
        {"-0250309", true},  {"2024-1 1", true},  {"19870305", false}, {"20240229", false},
        {"00010101", false}, {"99991231", false}, {"+987 35 ", false}, {"20241231", false},
        // Not the date form at all: none of these name a day, but none pretends to.
        {"", false},         {"abcd0305", false}, {"1987035", false},  {"1987-03-05", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VddsDateUtils::namesNoDay(QLatin1String(c.text)), c.namesNoDay) << c.text;
}
