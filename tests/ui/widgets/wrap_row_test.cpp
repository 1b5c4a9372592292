/*
 * Checks when a row of two button groups breaks into two lines and where the groups then lie. One
 * row is resized through a series of widths, and after each the wrapped flag and both geometries
 * are compared with what the size hints predict.
 */
#include "ui/widgets/wrap_row.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(WrapRowTest, PutsTheSecondGroupOnALineOfItsOwnWhereTheWidthDoesNotHoldBoth)
{
    QWidget window;
    auto *lead = new QPushButton(QStringLiteral("Ausgeblendete anzeigen"));
    auto *trail = new QPushButton(QStringLiteral("Senden an BVS · Bilder holen · Löschen"));
    auto *row = new WrapRow(lead, trail, 8, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both hints plus the gap of 8 given to the constructor. With hints of 150 and 250 this is
    // 408: at 408 the row stays on one line, at 407 it wraps.
    const int together = lead->sizeHint().width() + 8 + trail->sizeHint().width();
    // Stacked groups need no more than the wider of the two, so this is the least width the row
    // may ask for.
    const int wider = std::max(lead->sizeHint().width(), trail->sizeHint().width());
    EXPECT_EQ(row->minimumSizeHint().width(), wider);

    struct Case
    {
        const char *width;
        int pixels;
        bool wrapped;
    };
    // Wide, narrow and wide again: the row comes back to one line.
    const Case cases[] = {
        {"room to spare", together + 200, false},
        {"exactly both", together, false},
        {"one pixel short", together - 1, true},
        {"the wider group alone", wider, true},
        {"wide again", together + 50, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // Tall enough for two lines, so only the width decides.
        row->resize(c.pixels, 200);
        QApplication::processEvents();
        EXPECT_EQ(row->isWrapped(), c.wrapped);
        // Both groups whole, inside the row; the second at the right edge.
        EXPECT_TRUE(row->rect().contains(lead->geometry())) << lead->geometry().width();
        EXPECT_TRUE(row->rect().contains(trail->geometry())) << trail->geometry().width();
        EXPECT_GE(lead->width(), lead->sizeHint().width());
        EXPECT_EQ(trail->width(), trail->sizeHint().width());
        EXPECT_EQ(trail->geometry().right(), row->rect().right());
        if (c.wrapped)
            EXPECT_GE(trail->geometry().top(), lead->geometry().bottom());
        else
            EXPECT_EQ(trail->geometry().top(), lead->geometry().top());
    }
}

} // namespace
