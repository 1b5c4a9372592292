/*
 * Renders a navigation pane of three entries and judges selection, shading and the focus ring by
 * the colour of single pixels. The fixture shows the pane in an active window; a test then changes
 * the current index or presses a key, and at() grabs the pane and reads one point. The points are
 * worked out from the entries' current geometry, so they follow the layout.
 */
#include "ui/app/navigation_pane.h"

#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/navigation_entry.h"
#include "ui/widgets/theme.h"
#include "support/focus_pixels.h"
#include "support/theme_style_sheet.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testing_support::isAccent;

/// A pane with three entries, under the theme's stylesheet, in an active window.
class NavigationPaneTest : public ::testing::Test
{
protected:
    NavigationPaneTest()
    {
        pane.resize(NavigationPane::CompactWidth, 300);
        pane.show();
        QApplication::setActiveWindow(&pane);
        // Without an active window no entry would gain the keyboard focus the arrow-key test asks
        // for. EXPECT stands here because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pane));
    }

    // Renders the pane anew on each call, so a point read after a change shows that change.
    QColor at(const QPoint &point) { return pane.grab().toImage().pixelColor(point); }

    /// The middle of the entry's pill, in the pane's coordinates.
    QPoint pillOf(int index) const
    {
        auto *entry = static_cast<NavigationEntry *>(pane.entryButton(index));
        return entry->mapTo(&pane, entry->pillRect().center());
    }

    // Declared ahead of the pane: members are built in this order and destroyed in reverse, so the
    // stylesheet and the focus object are there for the pane's whole life.
    const testing_support::ThemeStyleSheet themed;
    KeyboardFocus focus;
    NavigationPane pane{{{Icon::Home, QStringLiteral("Start")},
                         {Icon::Assignment, QStringLiteral("Aufträge")},
                         {Icon::Settings, QStringLiteral("Einstellungen")}}};
};

TEST_F(NavigationPaneTest, TheSelectedEntryHasTheAccentPillAndTheOthersNone)
{
    for (int selected = 0; selected < 3; ++selected) {
        pane.setCurrentIndex(selected);
        // Nine pairs in all, so a pill left on the entry selected before fails as well.
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(isAccent(at(pillOf(index))), index == selected) << selected << " " << index;
    }
}

TEST_F(NavigationPaneTest, TheSelectionIsShadedInsideThePaneNotAcrossIt)
{
    const Theme theme;
    pane.setCurrentIndex(1);
    QToolButton *entry = pane.entryButton(1);
    const int y = entry->mapTo(&pane, QPoint(0, entry->height() / 2)).y();
    EXPECT_GT(entry->x(), 0);
    // QRect::right() is the last column inside, x + width - 1.
    EXPECT_LT(entry->geometry().right(), pane.width() - 2);
    // Beside the pill, clear of the icon in the middle.
    EXPECT_EQ(at(QPoint(entry->x() + 6, y)), theme.controlPressed);
    EXPECT_EQ(at(QPoint(1, y)), theme.window);
    EXPECT_EQ(at(QPoint(pane.width() - 3, y)), theme.window);
}

TEST_F(NavigationPaneTest, ArrowKeysCarryTheFocusRingFromEntryToEntry)
{
    QToolButton *first = pane.entryButton(0);
    QToolButton *second = pane.entryButton(1);
    const auto ringedLeftOf = [this](QToolButton *entry) {
        const QRect shape = entry->geometry();
        // One pixel outside the entry's own geometry, so the ring is looked for on the pane around
        // it.
        return isAccent(at(QPoint(shape.left() - 1, shape.center().y())));
    };
    // Focus by mouse shows no ring; the key press that follows brings it.
    first->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ringedLeftOf(first));

    QTest::keyClick(first, Qt::Key_Down);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(ringedLeftOf(second));
    EXPECT_FALSE(ringedLeftOf(first));
}

} // namespace
