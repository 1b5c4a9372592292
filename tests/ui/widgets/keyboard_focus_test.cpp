/*
 * Puts five kinds of control on a page, moves the focus by code, key and mouse, and looks for the
 * accent-coloured ring in grabbed pixels. A KeyboardFocus object in the fixture watches the focus;
 * ring() gives the ring it shows, or null. place() must come first in a test, since it builds the
 * page, and it leaves the focus on a second button so that a test starts without a ring.
 * hasKeyboardFocus() tells the keyboard case apart even where no ring is laid.
 */
#include "ui/widgets/keyboard_focus.h"

#include "ui/widgets/drop_down.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toggle_switch.h"
#include "support/focus_pixels.h"
#include "support/theme_style_sheet.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testing_support::isAccent;
using testing_support::pixelLeftOf;

struct Control
{
    const char *name;
    std::function<QWidget *(QWidget *)> make;
};

// Tests reach for entries by index, 0 for the button, 2 for the toggle and 3 for the drop-down, so
// new kinds belong at the end.
const Control controls[] = {
    {"button", [](QWidget *parent) { return new QPushButton(QStringLiteral("Speichern"), parent); }},
    {"icon button", [](QWidget *parent) { return new IconButton(Icon::FolderOpen, parent); }},
    {"toggle", [](QWidget *parent) { return new ToggleSwitch(parent); }},
    {"drop-down",
     [](QWidget *parent) {
         auto *box = new DropDown(parent);
         box->addItems({QStringLiteral("Alle Systeme"), QStringLiteral("Röntgen 1")});
         return box;
     }},
    {"number box", [](QWidget *parent) { return new NumberBox(parent); }},
};

/// A page with one control a little inside it and a second control to take the focus away,
/// under the theme's stylesheet and with the ring watcher the window has.
class KeyboardFocusTest : public ::testing::Test
{
protected:
    // Builds a fresh page and deletes the one before with its children, so a widget from an
    // earlier call must not be used after the next.
    QWidget *place(const Control &control)
    {
        m_page = std::make_unique<QWidget>();
        m_page->resize(320, 120);
        QWidget *widget = control.make(m_page.get());
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->move(20, 20);
        widget->resize(widget->sizeHint().expandedTo(QSize(40, 20)));
        m_other = new QPushButton(QStringLiteral("Abbrechen"), m_page.get());
        m_other->move(20, 80);
        m_page->show();
        QApplication::setActiveWindow(m_page.get());
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // widget.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
        // The window gives its first control the focus as it becomes active; start elsewhere.
        m_other->setFocus(Qt::MouseFocusReason);
        return widget;
    }

    // geometry() is relative to the parent, so this fits direct children of the page; a nested
    // control needs mapTo() first.
    QColor leftOf(const QWidget *widget) const { return pixelLeftOf(*m_page, widget->geometry()); }

    // Members are destroyed in reverse order: the page goes first, while the watcher and the style
    // sheet are still there.
    const testing_support::ThemeStyleSheet m_themed;
    KeyboardFocus m_focus;
    std::unique_ptr<QWidget> m_page;
    QPushButton *m_other = nullptr;
};

TEST_F(KeyboardFocusTest, AControlFocusedByTheKeyboardIsRingedOneFocusedOtherwiseIsNot)
{
    const struct
    {
        Qt::FocusReason reason;
        bool ringed;
    } reasons[] = {
        {Qt::TabFocusReason, true},     {Qt::BacktabFocusReason, true}, {Qt::ShortcutFocusReason, true},
        {Qt::MouseFocusReason, false},  {Qt::OtherFocusReason, false},
    };
    for (const Control &control : controls) {
        for (const auto &r : reasons) {
            QWidget *widget = place(control);
            EXPECT_FALSE(isAccent(leftOf(widget))) << control.name << " before the focus";
            widget->setFocus(r.reason);
            // A control built of several widgets may keep the focus in a child, as when a text
            // field inside it takes the keys.
            ASSERT_TRUE(widget->hasFocus() || widget->isAncestorOf(QApplication::focusWidget())) << control.name;
            EXPECT_EQ(isAccent(leftOf(widget)), r.ringed) << control.name << " reason " << r.reason;
            EXPECT_EQ(m_focus.ring() != nullptr, r.ringed) << control.name << " reason " << r.reason;
            if (m_focus.ring()) {
                EXPECT_EQ(m_focus.ring()->control(), widget) << control.name;
            }

            m_other->setFocus(Qt::MouseFocusReason);
            EXPECT_FALSE(isAccent(leftOf(widget))) << control.name << " after the focus left";
        }
    }
}

TEST_F(KeyboardFocusTest, TheRingLiesJustOutsideTheControlAndLeavesItsFaceAlone)
{
    for (const Control &control : controls) {
        QWidget *widget = place(control);
        const QImage unfocused = widget->grab().toImage();
        // The real key: the style draws its own focus boxes only on a focus change by Tab.
        QTest::keyClick(m_other, Qt::Key_Tab);
        ASSERT_TRUE(widget->hasFocus()) << control.name;
        const QImage page = m_page->grab().toImage();
        // With left() at 20 the ring covers columns 19 and 18, and column 17 is page again. On the
        // right, a control 40 wide ends at 59, and the ring covers 60 and 61.
        const QRect shape = widget->geometry();
        const int y = shape.center().y();
        // Two pixels wide on each side, then the page again.
        for (const int x : {shape.left() - 1, shape.left() - 2, shape.right() + 1, shape.right() + 2})
            EXPECT_TRUE(isAccent(page.pixelColor(x, y))) << control.name << " x " << x;
        EXPECT_FALSE(isAccent(page.pixelColor(shape.left() - 3, y))) << control.name;
        EXPECT_FALSE(isAccent(page.pixelColor(shape.right() + 3, y))) << control.name;
        // No box of the style's own inside buttons and toggles; text boxes show their accent border.
        if (!qobject_cast<NumberBox *>(widget)) {
            EXPECT_EQ(widget->grab().toImage(), unfocused) << control.name;
        }
    }
}

TEST_F(KeyboardFocusTest, AClickTakesTheRingAwayAndAKeyThatMovesBringsItBack)
{
    QWidget *button = place(controls[0]);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(isAccent(leftOf(button)));

    // The button has the focus already, so this click brings no focus change; the click itself has
    // to take the ring away.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->hasFocus());
    EXPECT_FALSE(isAccent(leftOf(button)));
    EXPECT_FALSE(KeyboardFocus::hasKeyboardFocus(button));

    // A button hands the focus on to its neighbour on an arrow key; wherever it went, it is ringed.
    QTest::keyClick(button, Qt::Key_Right);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(isAccent(leftOf(focused)));
    EXPECT_TRUE(KeyboardFocus::hasKeyboardFocus(focused));

    QTest::mouseClick(focused, Qt::LeftButton);
    QTest::keyClick(focused, Qt::Key_Left);
    focused = QApplication::focusWidget();
    EXPECT_TRUE(isAccent(leftOf(focused)));
}

TEST_F(KeyboardFocusTest, TheRingFollowsItsControlAndHidesWithIt)
{
    QWidget *toggle = place(controls[2]);
    toggle->setFocus(Qt::TabFocusReason);
    toggle->move(60, 30);
    EXPECT_TRUE(isAccent(leftOf(toggle)));
    // The toggle began at 20, 20; beside that old place no accent may be left behind.
    EXPECT_FALSE(isAccent(pixelLeftOf(*m_page, QRect(20, 20, toggle->width(), toggle->height()))));

    toggle->hide();
    EXPECT_FALSE(isAccent(pixelLeftOf(*m_page, QRect(60, 30, toggle->width(), toggle->height()))));
}

TEST_F(KeyboardFocusTest, AControlThatDrawsItsOwnRingGetsNoneLaidOverIt)
{
    QWidget *button = place(controls[0]);
    // Set before the focus arrives. The control still counts as focused by the keyboard, so it can
    // ask when to draw a ring of its own.
    KeyboardFocus::setDrawsOwnRing(button);
    button->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(m_focus.ring(), nullptr);
    EXPECT_TRUE(KeyboardFocus::hasKeyboardFocus(button));
    EXPECT_FALSE(isAccent(leftOf(button)));
}

TEST_F(KeyboardFocusTest, AControlFlushWithItsParentsEdgeIsRingedWholeAndTheRingFollowsTheParent)
{
    // Called for its page; the drop-down it returns is hidden below, as the header takes the same
    // spot.
    QWidget *anchor = place(controls[3]);
    // A header as wide as the drop-down at its end, inside the page.
    auto *header = new QWidget(m_page.get());
    header->setGeometry(20, 20, 200, 40);
    auto *box = new DropDown(header);
    // 100 plus 100 is the header's width of 200, so the ring's right side lies beyond the header,
    // at page columns 220 and 221, and would be clipped if it were a child of the header.
    box->setGeometry(100, 4, 100, Theme().controlHeight);
    header->show();
    anchor->hide();
    box->setFocus(Qt::TabFocusReason);
    const auto ringedBeside = [this, box] {
        const QImage page = m_page->grab().toImage();
        const QRect shape(box->mapTo(m_page.get(), QPoint(0, 0)), box->size());
        const int y = shape.center().y();
        return isAccent(page.pixelColor(shape.left() - 1, y)) && isAccent(page.pixelColor(shape.right() + 1, y))
               && isAccent(page.pixelColor(shape.right() + 2, y));
    };
    EXPECT_TRUE(ringedBeside());

    header->move(40, 50);
    EXPECT_TRUE(ringedBeside());
    // Hides the parent and not the box: the ring must go when its control vanishes along with an
    // ancestor.
    header->hide();
    EXPECT_FALSE(isAccent(pixelLeftOf(*m_page, QRect(box->mapTo(m_page.get(), QPoint(0, 0)), box->size()))));
}

} // namespace
