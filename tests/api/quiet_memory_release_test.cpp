/*
 * Checks with short real timers and a running Qt event loop that a burst of closed connections
 * leads to one release after a quiet time, and that none happens without a closed connection.
 */
#include "api/quiet_memory_release.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace {

using namespace std::chrono_literals;

TEST(QuietMemoryReleaseTest, ABurstOfClosedConnectionsReleasesOnceAfterTheQuietTime)
{
    int releases = 0;
    QuietMemoryRelease release([&releases] { ++releases; }, 50ms);

    for (int i = 0; i < 5; ++i)
        release.connectionClosed();
    EXPECT_EQ(releases, 0);

    EXPECT_TRUE(QTest::qWaitFor([&releases] { return releases > 0; }, 5000));
    // Waits four more quiet times of 50 ms, so a second release from the burst would show up in
    // the count.
    QTest::qWait(200);
    EXPECT_EQ(releases, 1);
}

TEST(QuietMemoryReleaseTest, NothingIsReleasedWithoutAClosedConnection)
{
    int releases = 0;
    QuietMemoryRelease release([&releases] { ++releases; }, 10ms);
    QTest::qWait(50);
    EXPECT_EQ(releases, 0);

    release.connectionClosed();
    EXPECT_TRUE(QTest::qWaitFor([&releases] { return releases == 1; }, 5000));
}

} // namespace
