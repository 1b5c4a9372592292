/*
 * Checks the tab bar by counting accent-coloured pixels in a grabbed picture, within rectangles
 * the bar itself reports. The fixture needs an active window, because the focus ring depends on
 * real focus events and on the reason they carry. One test looks at the pill of the selected tab,
 * the other at the ring around the current tab.
 */
#include "ui/widgets/tab_bar.h"

#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/theme.h"
#include "support/focus_pixels.h"
#include "support/theme_style_sheet.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::isAccent;

/// The settings page's row of tabs, shown in an active window.
class TabBarTest : public ::testing::Test
{
protected:
    TabBarTest()
    {
        for (const char *label : {"Information", "VDDS", "SIDEXIS", "Service"})
            tabs.addTab(QString::fromUtf8(label));
        tabs.resize(600, TabBar::TabHeight);
        tabs.show();
        QApplication::setActiveWindow(&tabs);
        // ASSERT_TRUE cannot be used in a constructor because it returns from the function, so a
        // window that never becomes active is only recorded as a failure.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&tabs));
    }

    int accentPixels(const QRect &area)
    {
        const QImage shot = tabs.grab().toImage();
        int count = 0;
        // QRect's right and bottom are part of the rectangle, hence <= in both loops.
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                count += isAccent(shot.pixelColor(x, y)) ? 1 : 0;
        }
        return count;
    }

    // Members are built in this order and destroyed in reverse, so the style sheet and the focus
    // tracking are there before the bar and outlast it.
    const testing_support::ThemeStyleSheet themed;
    KeyboardFocus focus;
    TabBar tabs;
};

TEST_F(TabBarTest, EachTabIsAsWideAsItsLabelAndOnlyTheSelectedOneHasThePill)
{
    EXPECT_GT(tabs.tabRect(0).width(), tabs.tabRect(1).width());
    EXPECT_LT(tabs.tabRect(3).right(), tabs.width() - 1); // the row is not shared out
    tabs.setCurrentIndex(2);
    for (int i = 0; i < tabs.count(); ++i) {
        const QRect pill = tabs.pillRect(i);
        EXPECT_TRUE(tabs.tabRect(i).contains(pill)) << i;
        EXPECT_LT(pill.width(), tabs.tabRect(i).width() / 2) << i;
        // The pill's rounded ends are smoothed; its middle is the accent.
        const int accent = accentPixels(pill);
        if (i == 2) {
            // Two columns are allowed for the smoothed ends: a pill 16 wide and 3 high would need
            // at least 14 · 3 = 42 accent pixels.
            EXPECT_GE(accent, (pill.width() - 2) * pill.height()) << i;
        } else {
            EXPECT_EQ(accent, 0) << i;
        }
    }
}

TEST_F(TabBarTest, TheCurrentTabIsRingedOnlyForKeyboardFocus)
{
    tabs.setCurrentIndex(1);
    const QRect shape = tabs.tabShape(1);
    // Covers the two columns just outside the shape's left edge and leaves out 8 pixels at the top
    // and bottom, so only the straight part of a ring falls into it.
    const QRect leftBand(shape.left() - 2, shape.top() + 8, 2, shape.height() - 16);
    EXPECT_EQ(accentPixels(leftBand), 0);

    tabs.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(accentPixels(leftBand), 0);
    // Setting the focus on a widget that already has it sends no new focus event, so it is cleared
    // before the Tab reason is tried.
    tabs.clearFocus();

    tabs.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(accentPixels(leftBand), leftBand.width() * leftBand.height());
    // Not around the other tabs.
    const QRect other = tabs.tabShape(0);
    EXPECT_EQ(accentPixels(QRect(other.left() - 2, other.top() + 8, 2, other.height() - 16)), 0);
    // The arrow keys move the ring with the current tab.
    QTest::keyClick(&tabs, Qt::Key_Right);
    EXPECT_EQ(tabs.currentIndex(), 2);
    const QRect next = tabs.tabShape(2);
    EXPECT_GT(accentPixels(QRect(next.left() - 2, next.top() + 8, 2, next.height() - 16)), 0);
    EXPECT_EQ(accentPixels(leftBand), 0);
}

} // namespace
