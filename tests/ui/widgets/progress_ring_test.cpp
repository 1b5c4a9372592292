/*
 * Checks that the ring's animation runs only while the ring is visible and motion is switched on.
 * The first test holds a MotionOn object for its whole length, and the second goes without one and
 * expects a still picture.
 */
#include "ui/widgets/motion.h"
#include "ui/widgets/progress_ring.h"
#include "support/motion_on.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(ProgressRingTest, TurnsOnlyWhileItCanBeSeen)
{
    const testing_support::MotionOn moving;
    QWidget window;
    auto *page = new QWidget(&window);
    auto *ring = new ProgressRing(32, 3, page);
    (new QVBoxLayout(&window))->addWidget(page);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(ring->isTurning());

    page->hide();
    EXPECT_FALSE(ring->isTurning());
    page->show();
    EXPECT_TRUE(ring->isTurning());

    window.setWindowState(Qt::WindowMinimized);
    // The window system carries out minimizing and restoring later, so the state is polled for up
    // to two seconds instead of read at once.
    EXPECT_TRUE(QTest::qWaitFor([ring] { return !ring->isTurning(); }, 2000));
    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([ring] { return ring->isTurning(); }, 2000));
}

TEST(ProgressRingTest, HoldsStillWhenTheWindowDoesNotMove)
{
    ProgressRing ring(32, 3);
    ring.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ring));

    EXPECT_FALSE(ring.isTurning());
    const QImage first = ring.grab().toImage();
    QTest::qWait(50);
    EXPECT_EQ(ring.grab().toImage(), first);
}

} // namespace
