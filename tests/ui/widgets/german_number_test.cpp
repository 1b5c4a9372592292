/*
 * Formats counts with GermanNumber while the default locale is US English and expects points
 * between the thousands all the same.
 */
#include "ui/widgets/german_number.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GermanNumberTest, GroupsThousandsWithAPointWhateverTheWorkstationsLocale)
{
    struct Case
    {
        qint64 count;
        const char *expected;
    };
    const std::vector<Case> cases{
        {0, "0"},           {7, "7"},
        {999, "999"},       {1000, "1.000"},
        {2043, "2.043"},    {12345, "12.345"},
        {1234567, "1.234.567"}, {-2043, "-2.043"},
    };
    // An English workstation writes "2,043"; the window stays German.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case &c : cases)
        EXPECT_EQ(GermanNumber::format(c.count), QString::fromUtf8(c.expected)) << c.count;
    // The default locale belongs to the whole process, so tests that run later would inherit the
    // English one.
    QLocale::setDefault(previous);
}

} // namespace
