/*
 * Grabs a drop-down and its pop-up as images and judges them by their pixels: the tint of the
 * current row, the clear corners of the pop-up, the colour of the chevron. Both tests set up the
 * theme's style sheet before a widget exists and wait for the window to be exposed before they
 * grab it.
 */
#include "ui/widgets/drop_down.h"

#include "ui/widgets/theme.h"
#include "support/focus_pixels.h"
#include "support/theme_style_sheet.h"

#include <QAbstractItemView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(DropDownTest, TheDropDownPopUpIsRoundedAndShadesTheCurrentEntryLightly)
{
    const testing_support::ThemeStyleSheet themed;
    const Theme theme;
    QWidget page;
    auto *box = new DropDown(&page);
    box->addItems({QStringLiteral("Alle Systeme"), QStringLiteral("Röntgen Praxisraum 1")});
    box->resize(220, theme.controlHeight);
    page.resize(300, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // The view sits in a top-level container of its own, so window() yields the pop-up and not the
    // page.
    QWidget *popup = box->view()->window();
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(popup->testAttribute(Qt::WA_TranslucentBackground));

    box->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    box->view()->setCurrentIndex(box->model()->index(1, 0));
    // visualRect() answers in viewport coordinates, which is why the viewport is grabbed and not
    // the view. The comparison below is exact, so the sample has to land on plain row background,
    // not on a letter.
    const QRect row = box->view()->visualRect(box->model()->index(1, 0));
    const QImage shot = box->view()->viewport()->grab().toImage();
    const QColor current = shot.pixelColor(row.left() + 4, row.center().y());
    EXPECT_EQ(current, theme.controlHover) << current.name().toStdString();
    // Its corners are left clear for what lies beneath.
    const QImage frame = popup->grab().toImage();
    EXPECT_LT(frame.pixelColor(0, 0).alpha(), 255);
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2).alpha(), 255);
    box->hidePopup();
}

TEST(DropDownTest, TheDropDownDrawsItsChevronInTheMutedColour)
{
    const testing_support::ThemeStyleSheet themed;
    const Theme theme;
    DropDown box;
    box.addItem(QStringLiteral("Alle Systeme"));
    box.resize(220, theme.controlHeight);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = box.grab().toImage();
    const QRect chevron = box.chevronRect();
    EXPECT_TRUE(QRect(0, 0, box.width(), box.height()).contains(chevron));
    // The chevron's strokes need not fill its rectangle, so one muted pixel is enough.
    int muted = 0;
    for (int x = chevron.left(); x <= chevron.right(); ++x) {
        for (int y = chevron.top(); y <= chevron.bottom(); ++y)
            muted += testing_support::looksLike(shot.pixelColor(x, y), theme.textMuted) ? 1 : 0;
    }
    EXPECT_GT(muted, 0);
}

} // namespace
