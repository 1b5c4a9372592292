#include "foundation/platform/local_time_zone.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(LocalTimeZoneTest, LoadingOnceKeepsTheZoneAndItsDaylightSavingRules)
{
    // Instants in winter and summer, and around a typical European change-over.
    const qint64 instants[] = {0, 1704067200, 1719792000, 1711846800, 1711854000, 1729990800};
    QList<int> offsetsBefore;
    for (const qint64 seconds : instants)
        offsetsBefore << QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc();

    LocalTimeZone::loadOnce();

#ifdef Q_OS_LINUX
    // glibc reads the zone file once through TZ; Windows keeps its zone in the system.
    ASSERT_TRUE(qEnvironmentVariableIsSet("TZ"));
#endif
    for (int i = 0; i < int(std::size(instants)); ++i)
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(instants[i]).offsetFromUtc(), offsetsBefore[i]) << instants[i];
}

} // namespace
