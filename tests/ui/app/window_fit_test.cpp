/*
 * Checks WindowFit::clamp against a table of free screen areas and window frames. The result is
 * the size inside the frame: in each direction the lesser of the preferred size and the free area
 * minus the margins, but at least one pixel. An empty area, meaning no known screen, leaves the
 * preferred size as it is.
 */
#include "ui/app/window_fit.h"

#include <gtest/gtest.h>

namespace {

// A Windows 11 window: title bar and a one-pixel border, in logical pixels.
const QMargins TitleBar(1, 31, 1, 1);

// For a free area of 1097 x 590, the width left is 1097 - 2 = 1095, so 1024 stays; the height left
// is 590 - 32 = 558, which replaces 640.
TEST(WindowFitTest, KeepsTheWindowSizeWhereTheScreenHoldsItAndTheFreeAreaWhereNot)
{
    // With the title bar and borders this size needs 1026 x 672, the exact-fit case below.
    const QSize preferred(1024, 640);
    struct Case
    {
        const char *screen;
        QRect available;
        QMargins frame;
        QSize expected;
    };
    // The screens' free areas at each scale: the physical size divided by the scale, without a
    // taskbar of 48 physical pixels.
    const Case cases[] = {
        {"1920 x 1080 at 100 %", QRect(0, 0, 1920, 1032), TitleBar, QSize(1024, 640)},
        {"1920 x 1080 at 125 %", QRect(0, 0, 1536, 826), TitleBar, QSize(1024, 640)},
        {"1920 x 1080 at 150 %", QRect(0, 0, 1280, 688), TitleBar, QSize(1024, 640)},
        {"1920 x 1080 at 175 %", QRect(0, 0, 1097, 590), TitleBar, QSize(1024, 558)},
        {"1920 x 1080 at 200 %", QRect(0, 0, 960, 516), TitleBar, QSize(958, 484)},
        {"1366 x 768 at 100 %", QRect(0, 0, 1366, 720), TitleBar, QSize(1024, 640)},
        {"1366 x 768 at 125 %", QRect(0, 0, 1093, 576), TitleBar, QSize(1024, 544)},
        {"1366 x 768 at 150 %", QRect(0, 0, 911, 480), TitleBar, QSize(909, 448)},
        {"a second screen right of the first", QRect(1920, 0, 960, 516), TitleBar, QSize(958, 484)},
        {"a taskbar at the top", QRect(0, 24, 1097, 593), TitleBar, QSize(1024, 561)},
        {"before the first show, no frame yet", QRect(0, 0, 960, 516), QMargins(), QSize(960, 516)},
        {"exactly the window's size with its frame", QRect(0, 0, 1026, 672), TitleBar, QSize(1024, 640)},
        {"one pixel short in each direction", QRect(0, 0, 1025, 671), TitleBar, QSize(1023, 639)},
        {"no screen known", QRect(), TitleBar, QSize(1024, 640)},
        {"a frame larger than the screen", QRect(0, 0, 20, 20), QMargins(0, 40, 0, 0), QSize(20, 1)},
    };
    for (const Case &c : cases) {
        // Adds the name of the case to a failure inside the loop.
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(WindowFit::clamp(preferred, c.available, c.frame), c.expected);
    }
}

} // namespace
