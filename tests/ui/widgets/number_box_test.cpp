/*
 * Drives a NumberBox with simulated keys and mouse clicks and checks three things that can differ:
 * what its entered signal reports, the value it holds and the text it shows. The fixture gives its
 * tests one shown and focused box holding 30. Keys are sent to the box itself, and the inner
 * QLineEdit is fetched only to select its text or to read its geometry. The button test builds a
 * box of its own under the theme's style sheet and waits until it is exposed, since it compares
 * positions.
 */
#include "ui/widgets/number_box.h"

#include "ui/widgets/theme.h"
#include "support/theme_style_sheet.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A box as the settings page has them: 0…365, steps 1 and 7, whole numbers unless told.
class NumberBoxTest : public ::testing::Test
{
protected:
    NumberBoxTest()
    {
        box.setRange(0, 365);
        box.setSteps(1, 7);
        box.setValue(30);
        box.show();
        box.setFocus();
    }

    /// Replaces the text as a user would and commits it with Enter; returns what was reported.
    QList<double> type(const QString &text)
    {
        // The spy lives only as long as this call, so the list holds the reports of this one entry
        // and none from earlier ones.
        QSignalSpy entered(&box, &NumberBox::entered);
        box.findChild<QLineEdit *>()->selectAll();
        // Backspace deletes the selection first. An empty text then sends no further keys, and
        // Enter commits an empty field.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, text);
        QTest::keyClick(&box, Qt::Key_Return);
        QList<double> values;
        for (const QList<QVariant> &arguments : entered)
            values.append(arguments.at(0).toDouble());
        return values;
    }

    NumberBox box;
};

TEST_F(NumberBoxTest, ReportsTheCommittedNumberUnclampedAndAnEmptyEntryAsNaN)
{
    EXPECT_EQ(type(QStringLiteral("400")), QList<double>{400});
    EXPECT_EQ(box.value(), 400); // what to keep is the owner's call

    box.setValue(12);
    const QList<double> empty = type(QString());
    ASSERT_EQ(empty.size(), 1);
    // NaN is unequal to itself, so comparing lists as above could not pass here. The owner hears
    // of the empty entry while the box goes back to showing 12.
    EXPECT_TRUE(std::isnan(empty.first()));
    EXPECT_EQ(box.value(), 12);
    EXPECT_EQ(box.text(), QStringLiteral("12"));
}

TEST_F(NumberBoxTest, AcceptsOnlyNumbersWithTheAllowedDecimals)
{
    struct Case
    {
        int decimals;
        const char *typed;
        const char *shown;
    };
    const Case cases[] = {
        {0, "12a", "12"},  // letters are refused as they are typed
        {0, "2.5", "25"},  // no separator for whole numbers
        {0, "-3", "3"},    // no sign when the range has no negative numbers
        {2, "2.5", "2.5"},
        {2, "2.555", "2.55"},
    };
    for (const Case &c : cases) {
        // The cases share one box, so each sets its own decimals and clears what the last one
        // typed. Enter is not pressed: the text is what got through while typing, as with "2.555",
        // which loses its third decimal.
        box.setDecimals(c.decimals);
        box.findChild<QLineEdit *>()->selectAll();
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box.text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

TEST_F(NumberBoxTest, StepsSmallWithTheArrowsAndLargeWithThePageKeys)
{
    QSignalSpy entered(&box, &NumberBox::entered);
    QTest::keyClick(&box, Qt::Key_Up);
    QTest::keyClick(&box, Qt::Key_PageUp);
    QTest::keyClick(&box, Qt::Key_PageDown);
    QTest::keyClick(&box, Qt::Key_Down);
    // A key step reports at once, without Enter: 30 + 1 = 31, + 7 = 38, − 7 = 31, − 1 = 30.
    ASSERT_EQ(entered.size(), 4);
    EXPECT_EQ(entered.at(0).at(0).toDouble(), 31);
    EXPECT_EQ(entered.at(1).at(0).toDouble(), 38);
    EXPECT_EQ(entered.at(2).at(0).toDouble(), 31);
    EXPECT_EQ(entered.at(3).at(0).toDouble(), 30);
}

TEST_F(NumberBoxTest, ShowsLargeNumbersWithoutAGroupSeparator)
{
    // In German "19.812" would read as nineteen point eight.
    box.setLocale(QLocale(QLocale::German, QLocale::Germany));
    box.setRange(1024, 65535);
    box.setValue(19812);
    EXPECT_EQ(box.text(), QStringLiteral("19812"));
    box.setDecimals(2);
    // 2.5 lies below the range's minimum of 1024 and is still shown, so setValue() must not clamp.
    box.setValue(2.5);
    EXPECT_EQ(box.text(), QStringLiteral("2,5"));
}

TEST(NumberBoxButtonsTest, TheNumberBoxStepsWithTwoButtonsSideBySideThatStopAtItsRange)
{
    const testing_support::ThemeStyleSheet themed;
    NumberBox box;
    box.setRange(0, 365);
    box.setSteps(1, 7);
    box.setValue(364);
    box.resize(140, Theme().controlHeight);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    QAbstractButton *up = box.upButton();
    QAbstractButton *down = box.downButton();
    EXPECT_EQ(up->y(), down->y());
    // QRect::right() is the last column inside the rectangle, so right() + 1 == x() means the
    // buttons touch with neither gap nor overlap.
    EXPECT_EQ(up->geometry().right() + 1, down->x());
    EXPECT_LE(down->geometry().right(), box.width() - 1);
    // The text ends before the buttons begin.
    EXPECT_LE(box.findChild<QLineEdit *>()->geometry().right(), up->x());
    // With this policy a click on the button does not take the keyboard focus away from the field.
    EXPECT_EQ(up->focusPolicy(), Qt::NoFocus);

    // Starting at 364, one click reaches the maximum of 365 and disables only the up button. One
    // step down makes it usable again.
    QSignalSpy entered(&box, &NumberBox::entered);
    QTest::mouseClick(up, Qt::LeftButton);
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered.at(0).at(0).toDouble(), 365);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());

    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(box.value(), 364);
    EXPECT_TRUE(up->isEnabled());

    box.setEnabled(false);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
}

} // namespace
