/*
 * Runs the updater against a local HTTP server with canned answers and checks what it makes of
 * them. A check yields either a result, which is also announced by the checked signal, or an
 * error, which is not announced. Checks are started by hand with checkNow() or by the schedule,
 * and the feed address has to be set before either can fetch anything.
 */
#include "core/platform/feed_auto_updater.h"
#include "support/canned_http_server.h"
#include "support/task_runner.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using testing_support::CannedHttpServer;
using testing_support::httpResponse;
using testing_support::runTask;

TEST(FeedAutoUpdaterTest, ComparesTheFeedVersionWithTheRunningOne)
{
    struct Case
    {
        const char *description;
        QByteArray body;
        bool available;
        QString download;
    };
    // The running version is 1.2.0. Versions are compared number by number: 1.10.0 is newer
    // because 10 > 2, although as text it would sort before 1.2.0. In the last case the update is
    // still reported, but its file address is dropped and the download stays empty.
    const QList<Case> cases = {
        {"newer", R"({"version":"1.10.0","url":"http://example.invalid/V.msi"})", true,
         QStringLiteral("http://example.invalid/V.msi")},
        {"same", R"({"version":"1.2.0","url":"http://example.invalid/V.msi"})", false, QString()},
        {"older", R"({"version":"1.1.9"})", false, QString()},
        {"newer, download on another transport", R"({"version":"2.0","url":"file:///tmp/V.msi"})", true, QString()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.description);
        CannedHttpServer server(httpResponse(200, testCase.body));
        FeedAutoUpdater updater(QStringLiteral("1.2.0"));
        updater.setFeedUrl(server.url());
        // The spy has to exist before the check starts, because it records only what is emitted
        // after its creation.
        QSignalSpy checked(&updater, &FeedAutoUpdater::checked);
        const Result<UpdateCheck> result = runTask(updater.checkNow());
        ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
        EXPECT_EQ(result.value().updateAvailable, testCase.available);
        EXPECT_EQ(result.value().currentVersion, QStringLiteral("1.2.0"));
        EXPECT_EQ(result.value().downloadUrl.toString(), testCase.download);
        // The signal comes once for each successful check, also when there is nothing newer.
        EXPECT_EQ(checked.size(), 1);
    }
}

TEST(FeedAutoUpdaterTest, SetsUpTheNetworkOnlyForTheFirstCheck)
{
    CannedHttpServer server(httpResponse(200, R"({"version":"1.2.0"})"));
    FeedAutoUpdater updater(QStringLiteral("1.2.0"));
    updater.setFeedUrl(server.url());
    // Setting a schedule must not create the network objects either; that is left to the first
    // check.
    updater.setScheduledCheckInterval(std::chrono::hours(24));
    EXPECT_FALSE(updater.hasNetwork());

    const Result<UpdateCheck> result = runTask(updater.checkNow());

    ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
    EXPECT_TRUE(updater.hasNetwork());
}

TEST(FeedAutoUpdaterTest, ReportsUnusableFeedsAsErrors)
{
    struct Case
    {
        const char *description;
        QByteArray response;
        QString error;
    };
    // The last body is 70 * 1024 = 71680 blanks, which is not JSON either. Expecting the size
    // error shows that the size is judged before the content is parsed.
    const QList<Case> cases = {
        {"not found", httpResponse(404, "nope"), QStringLiteral("could not read the update feed")},
        {"not JSON", httpResponse(200, "<html>"), QStringLiteral("not a JSON object")},
        {"no version", httpResponse(200, R"({"url":"http://x"})"), QStringLiteral("names no version")},
        {"too large", httpResponse(200, QByteArray(70 * 1024, ' ')), QStringLiteral("too large")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.description);
        CannedHttpServer server(testCase.response);
        FeedAutoUpdater updater(QStringLiteral("1.0.0"));
        updater.setFeedUrl(server.url());
        QSignalSpy checked(&updater, &FeedAutoUpdater::checked);
        const Result<UpdateCheck> result = runTask(updater.checkNow());
        ASSERT_TRUE(result.isErr());
        EXPECT_TRUE(result.error().message().contains(testCase.error)) << result.error().message().toStdString();
        EXPECT_TRUE(checked.isEmpty());
    }

    // Without a feed address the check ends in an error of its own, and no server is needed for
    // it.
    FeedAutoUpdater unconfigured(QStringLiteral("1.0.0"));
    const Result<UpdateCheck> none = runTask(unconfigured.checkNow());
    ASSERT_TRUE(none.isErr());
    EXPECT_EQ(none.error().message(), QStringLiteral("AutoUpdater: no update feed configured"));
}

TEST(FeedAutoUpdaterTest, ChecksSoonAfterTheScheduleIsSetThenEveryInterval)
{
    CannedHttpServer server(httpResponse(200, R"({"version":"9.0"})"));
    FeedAutoUpdater updater(QStringLiteral("1.0.0"), FeedAutoUpdater::DefaultTransferTimeout,
                            std::chrono::milliseconds(20));
    updater.setFeedUrl(server.url());
    QSignalSpy checked(&updater, &FeedAutoUpdater::checked);
    // The interval is far shorter than in real use so that a second scheduled check falls within
    // the test's waiting time.
    updater.setScheduledCheckInterval(std::chrono::seconds(1));
    EXPECT_EQ(updater.scheduledCheckInterval(), std::chrono::seconds(1));
    EXPECT_EQ(server.requests, 0); // nothing is fetched while the schedule is set
    // wait() runs the event loop, which timers and network need, and returns at the next emission.
    // The second wait therefore needs a further check, and two announcements must match two
    // requests.
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_TRUE(checked.first().at(0).value<UpdateCheck>().updateAvailable);
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_EQ(server.requests, 2);
}
