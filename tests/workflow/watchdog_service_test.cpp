/*
 * Runs the watchdog on a 10 ms interval over two fake services and observes what it restarts,
 * signals and logs. The fakes count start calls and can be told to throw, while the log's console
 * writer collects lines in the fixture. Each test sets the fakes' state, starts the watchdog, lets
 * the event loop turn for some timer ticks and then compares counters, signal spies and captured
 * lines.
 */
#include "foundation/log/log_service.h"
#include "workflow/watchdog_service.h"
#include "domain/services/i_periodic_service.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Stands in for a monitored service. A successful start sets running, so the next check finds
// nothing to do; a failing one throws and leaves the service stopped.
class FakePeriodicService : public IPeriodicService
{
public:
    bool isRunning() const override { return running; }
    void start() override
    {
        // Counted before the throw, so failed attempts show up in starts too.
        ++starts;
        if (failToStart)
            throw std::runtime_error("cannot start");
        running = true;
    }

    void reset(bool isRunning, bool failing = false)
    {
        running = isRunning;
        failToStart = failing;
        starts = 0;
    }

    bool running = true;
    bool failToStart = false;
    int starts = 0;
};

class WatchdogServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogService::resetForTesting();
        // The writer is set before initialize and captures the fixture, so m_lines also sees the
        // log's earliest output.
        LogService::setConsoleWriterForTesting([this](const QString &line) { m_lines.append(line); });
        ASSERT_TRUE(testing_support::runTask(LogService::initialize(m_dir.path())).isOk());
    }

    void TearDown() override { LogService::resetForTesting(); }

    /// Waits for `checks` timer ticks (the fakes answer at once, so a tick is a whole check).
    void waitForChecks(int checks)
    {
        // The timer is a child of the watchdog only while it runs, so this helper needs start to
        // have been called.
        QTimer *timer = m_watchdog.findChild<QTimer *>();
        ASSERT_NE(timer, nullptr);
        // A new spy counts from zero, so each call waits for that many further ticks, not for a
        // total since start.
        QSignalSpy ticks(timer, &QTimer::timeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= checks; }, 5000));
    }

    // Picks out the restart lines and leaves the watchdog's started and stopped lines aside.
    QStringList warningLines() const { return m_lines.filter(QStringLiteral("not running")); }

    QTemporaryDir m_dir;
    QStringList m_lines;
    FakePeriodicService m_processing;
    FakePeriodicService m_sidexis;
    // Declared after the fakes it watches, so it is built after them and destroyed before them.
    WatchdogService m_watchdog{m_processing, m_sidexis, 10ms};
};

} // namespace

TEST_F(WatchdogServiceTest, RestartsStoppedServicesOnceAndWarnsInOrder)
{
    struct Case
    {
        const char *description;
        bool processingRunning;
        bool sidexisRunning;
        QStringList warnings;
    };
    const QString processingWarning = QStringLiteral("Hintergrundservice wurde automatisch neu gestartet.");
    const QString sidexisWarning = QStringLiteral("SIDEXIS-Dienst wurde automatisch neu gestartet.");
    // The last case fixes the order: with both stopped, the processing warning comes before the
    // sidexis one.
    const QList<Case> cases = {
        {"both running", true, true, {}},
        {"processing stopped", false, true, {processingWarning}},
        {"sidexis stopped", true, false, {sidexisWarning}},
        {"both stopped", false, false, {processingWarning, sidexisWarning}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.description);
        // All cases share one fixture and one watchdog, so lines and counters from the previous
        // case must be cleared first.
        m_lines.clear();
        m_processing.reset(testCase.processingRunning);
        m_sidexis.reset(testCase.sidexisRunning);
        QSignalSpy warnings(&m_watchdog, &WatchdogService::warnings);
        QSignalSpy passes(&m_watchdog, &WatchdogService::passSucceeded);
        m_watchdog.start();
        waitForChecks(3);
        m_watchdog.stop();
        // Of three checks at most the first restarts; each later one finds both running.
        EXPECT_GE(passes.size(), 2);

        QStringList published;
        for (const QList<QVariant> &arguments : warnings)
            published.append(arguments.at(0).toString());
        // Comparing whole lists catches a wrong order and a repeated warning as well as a missing
        // one.
        EXPECT_EQ(published, testCase.warnings);
        // One start despite three checks shows that a restarted service is not started again.
        EXPECT_EQ(m_processing.starts, testCase.processingRunning ? 0 : 1);
        EXPECT_EQ(m_sidexis.starts, testCase.sidexisRunning ? 0 : 1);
        EXPECT_TRUE(m_processing.running && m_sidexis.running);
        QStringList expectedLines;
        if (!testCase.processingRunning)
            expectedLines.append(QStringLiteral("WatchdogService: ProcessingService not running – restarting"));
        if (!testCase.sidexisRunning)
            expectedLines.append(QStringLiteral("WatchdogService: SidexisInboxService not running – restarting"));
        const QStringList lines = warningLines();
        // A size mismatch must end the test here, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(lines.size(), expectedLines.size());
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].contains(expectedLines[i])) << lines[i].toStdString();
    }
}

TEST_F(WatchdogServiceTest, LogsStartAndStopAndChecksNothingWhileStopped)
{
    EXPECT_FALSE(m_watchdog.isRunning());
    m_watchdog.start();
    EXPECT_TRUE(m_watchdog.isRunning());
    m_watchdog.stop();
    EXPECT_FALSE(m_watchdog.isRunning());
    EXPECT_EQ(m_lines.filter(QStringLiteral("WatchdogService started")).size(), 1);
    EXPECT_EQ(m_lines.filter(QStringLiteral("WatchdogService stopped")).size(), 1);

    // Stopped services are left alone until the watchdog is started again.
    m_processing.running = false;
    QSignalSpy warnings(&m_watchdog, &WatchdogService::warnings);
    // Covers about five 10 ms intervals, enough for a timer that was still running to restart
    // m_processing.
    QTest::qWait(50);
    EXPECT_EQ(m_processing.starts, 0);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(m_watchdog.findChild<QTimer *>(), nullptr);
}

TEST_F(WatchdogServiceTest, AFailedStartSkipsTheRestOfTheCheckAndIsRetried)
{
    // Processing is checked first and its start throws, so the check ends before it reaches
    // m_sidexis.
    m_processing.reset(false, true);
    m_sidexis.running = false;
    QSignalSpy warnings(&m_watchdog, &WatchdogService::warnings);
    QSignalSpy passes(&m_watchdog, &WatchdogService::passSucceeded);
    m_watchdog.start();
    waitForChecks(2);
    // Two ticks give at least two attempts: a failure neither stops the timer nor marks the
    // service as handled.
    EXPECT_GE(m_processing.starts, 2);
    EXPECT_EQ(m_sidexis.starts, 0);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(passes.isEmpty());

    // Only the flag changes and the watchdog keeps running, so the recovery comes from its next
    // regular check.
    m_processing.failToStart = false;
    waitForChecks(2);
    m_watchdog.stop();
    EXPECT_TRUE(m_processing.running);
    EXPECT_TRUE(m_sidexis.running);
    // One warning for each service; the failed attempts before added none.
    EXPECT_EQ(warnings.size(), 2);
}
