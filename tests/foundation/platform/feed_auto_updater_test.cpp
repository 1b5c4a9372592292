/*
 * Exercises the update check against a canned HTTP server. runTask drives checkNow to its Result,
 * and a QSignalSpy set up beforehand shows whether checked was emitted: once for a usable feed,
 * not at all for a failed one. A scheduled check hands no Result to a caller, so those tests run
 * the event loop and look at the signal or at the captured log lines.
 */
#include "foundation/platform/feed_auto_updater.h"
#include "foundation/log/file_output.h"
#include "foundation/log/log_service.h"
#include "support/canned_http_server.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
    // Versions are compared number by number: 1.10.0 is newer than 1.2.0 because 10 > 2, although
    // it sorts before it as text. A file URL leaves the update reported as available but gives no
    // download address.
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
        QSignalSpy checked(&updater, &FeedAutoUpdater::checked);
        const Result<UpdateCheck> result = runTask(updater.checkNow());
        ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
        EXPECT_EQ(result.value().updateAvailable, testCase.available);
        EXPECT_EQ(result.value().currentVersion, QStringLiteral("1.2.0"));
        EXPECT_EQ(result.value().downloadUrl.toString(), testCase.download);
        EXPECT_EQ(checked.size(), 1);
    }
}

TEST(FeedAutoUpdaterTest, SetsUpTheNetworkOnlyForTheFirstCheck)
{
    CannedHttpServer server(httpResponse(200, R"({"version":"1.2.0"})"));
    FeedAutoUpdater updater(QStringLiteral("1.2.0"));
    updater.setFeedUrl(server.url());
    updater.setScheduledCheckInterval(std::chrono::hours(24));
    // Setting the feed and a schedule must not create the network objects; the first check does.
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
    // Each expected text is a fragment of the message. The too large body is 70 * 1024 = 71680
    // spaces, which is not JSON either, so the size has to be reported ahead of the parse error.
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
        // A failed check is told through the Result alone; listeners of checked get nothing.
        EXPECT_TRUE(checked.isEmpty());
    }

    FeedAutoUpdater unconfigured(QStringLiteral("1.0.0"));
    const Result<UpdateCheck> none = runTask(unconfigured.checkNow());
    ASSERT_TRUE(none.isErr());
    EXPECT_EQ(none.error().message(), QStringLiteral("AutoUpdater: no update feed configured"));
}

TEST(FeedAutoUpdaterTest, ChecksSoonAfterTheScheduleIsSetThenEveryInterval)
{
    CannedHttpServer server(httpResponse(200, R"({"version":"9.0"})"));
    // The 20 ms is the delay before the first scheduled check, set here so the test does not
    // depend on the default.
    FeedAutoUpdater updater(QStringLiteral("1.0.0"), FeedAutoUpdater::DefaultTransferTimeout,
                            std::chrono::milliseconds(20));
    updater.setFeedUrl(server.url());
    QSignalSpy checked(&updater, &FeedAutoUpdater::checked);
    updater.setScheduledCheckInterval(std::chrono::seconds(1));
    EXPECT_EQ(updater.scheduledCheckInterval(), std::chrono::seconds(1));
    EXPECT_EQ(server.requests, 0); // nothing is fetched while the schedule is set
    // Runs the event loop, without which no scheduled check can start, until the first one has
    // reported.
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_TRUE(checked.first().at(0).value<UpdateCheck>().updateAvailable);
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_EQ(server.requests, 2);
}

TEST(FeedAutoUpdaterTest, AScheduledCheckThatCannotReachTheFeedLogsOneWarningLine)
{
    QTemporaryDir dataDir;
    ASSERT_TRUE(dataDir.isValid());
    QStringList console;
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([&console](const QString &line) { console << FileOutput::stripAnsi(line); });
    ASSERT_TRUE(runTask(LogService::initialize(dataDir.path())).isOk());
    QUrl feed;
    {
        // The address refuses connections, as a feed does when the workstation is offline.
        CannedHttpServer server(httpResponse(200, R"({"version":"9.0"})"));
        feed = server.url();
        server.close();
    }
    FeedAutoUpdater updater(QStringLiteral("1.0.0"), FeedAutoUpdater::DefaultTransferTimeout,
                            std::chrono::milliseconds(20));
    updater.setFeedUrl(feed);
    // An hour keeps a second scheduled check out of the 10-second wait, so one failure gives one
    // entry.
    updater.setScheduledCheckInterval(std::chrono::hours(1));

    const QString message = QStringLiteral("AutoUpdater: scheduled check failed: ");
    // Index of the first captured line holding the message, or -1. The cast gives both returns the
    // same type, which the lambda's deduced return type needs.
    const auto messageLine = [&console, &message] {
        for (qsizetype i = 0; i < console.size(); ++i)
            if (console.at(i).contains(message))
                return i;
        return qsizetype(-1);
    };
    // Finding the message is not enough, because its box arrives line by line; the entry is
    // complete once the last line is a bottom border.
    const auto entryWritten = [&] { return messageLine() >= 0 && console.last().startsWith(QStringLiteral("└")); };
    const bool logged = QTest::qWaitFor(entryWritten, 10000);
    const qsizetype line = messageLine();
    // Done ahead of the assertion, because a failing ASSERT_TRUE returns from the test and would
    // skip the reset.
    LogService::resetForTesting();
    ASSERT_TRUE(logged) << console.join(QLatin1Char('\n')).toStdString();

    // The entry's box: its top border lies before the message, its bottom border after it.
    qsizetype top = line;
    // With the message at index k the expected box runs from k - 3 to k + 1, which makes the 5
    // lines counted below. Both loops also stop at the ends of the list, so a missing border
    // cannot run them out of range.
    while (top > 0 && !console.at(top).startsWith(QStringLiteral("┌")))
        --top;
    qsizetype bottom = line;
    while (bottom + 1 < console.size() && !console.at(bottom).startsWith(QStringLiteral("└")))
        ++bottom;
    const QStringList box = console.mid(top, bottom - top + 1);
    EXPECT_TRUE(console.at(line).contains(feed.toString())) << console.at(line).toStdString();
    // Top border, time, separator, the one message line, bottom border: no error text block,
    // no stack frames.
    EXPECT_EQ(box.size(), 5) << box.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(box.filter(QStringLiteral("│ #")).isEmpty()) << box.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(console.filter(QStringLiteral("AutoUpdater:")).size(), 1) << console.join(QLatin1Char('\n')).toStdString();
}
