// Starts the real executable twice on one data directory, as a double click on the icon does.
#include "ui/app/velmora_process.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both texts are matched against the log of the running program, so they must change together with
// the wording there.
const QString SecondStartLogged = QStringLiteral("SingleInstance: a second start asked for the window");
const QString StartupComplete = QStringLiteral("Velmora startup complete");

TEST(VelmoraSingleInstanceTest, ASecondStartOnTheSameDataDirectoryShowsTheFirstAndEnds)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    app_testing::VelmoraProcess first(home.path());
    ASSERT_TRUE(first.start()) << first.log().toStdString();

    // Baseline for the comparison after the second run: a second API coming up would add ApiServer
    // lines.
    const qsizetype apiLinesBefore = first.log().count(QStringLiteral("ApiServer:"));

    app_testing::VelmoraProcess second(home.path());
    EXPECT_EQ(second.runToEnd(60000), 0);

    // The line may reach the log only after the second process has ended, so the test polls for up
    // to ten seconds instead of reading once.
    EXPECT_TRUE(QTest::qWaitFor([&first] { return first.log().contains(SecondStartLogged); }, 10000))
        << first.log().toStdString();
    // The second start neither started the services nor wrote to the log.
    EXPECT_EQ(first.log().count(StartupComplete), 1);
    EXPECT_EQ(first.log().count(QStringLiteral("ApiServer:")), apiLinesBefore);
    EXPECT_TRUE(first.isRunning());
    EXPECT_TRUE(first.stop());
}

TEST(VelmoraSingleInstanceTest, AStartAfterAKilledRunTakesTheDataDirectoryOver)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        // The inner scope destroys this object before the restart, so what carries over from the
        // killed run is what it left in the data directory.
        app_testing::VelmoraProcess crashed(home.path());
        ASSERT_TRUE(crashed.start()) << crashed.log().toStdString();
        crashed.kill();
    }
    app_testing::VelmoraProcess restarted(home.path());

    ASSERT_TRUE(restarted.start(2)) << restarted.log().toStdString();

    EXPECT_TRUE(restarted.isRunning());
    EXPECT_TRUE(restarted.stop());
}

} // namespace
