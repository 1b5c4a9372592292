/*
 * Drives ShellState with step functions supplied by each test, so that a start-up can succeed,
 * return an error, throw or fail a set number of times. The start-up runs the log step and then
 * the services step from the event loop, so the tests wait until the state reports being ready or
 * failed. They check the outcome through the state's getters, the count of its changed signal and
 * the text of the log file. The log service is shared by the whole process and has to be reset
 * between runs. The banner, API error and restart tests call the state directly and do not depend
 * on a finished start-up.
 */
#include "ui/app/shell_state.h"

#include "foundation/log/log_service.h"
#include "foundation/platform/data_layout.h"
#include "support/task_runner.h"

#include <QCoroSignal>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QCoro::Task<Result<void>> succeed()
{
    co_return Ok();
}

QCoro::Task<Result<void>> fail()
{
    co_return Err(AppError(QStringLiteral("step failed")));
}

// Takes the outcome by value, so the coroutine answers with its own copy even if the caller's
// variable changes afterwards.
QCoro::Task<Result<void>> answer(Result<void> outcome)
{
    co_return outcome;
}

// The co_return is not reached, but it makes this function a coroutine. Without it the exception
// would leave the call itself instead of being stored in the task and rethrown to whoever awaits
// it.
QCoro::Task<Result<void>> throwFailure()
{
    throw std::runtime_error("step threw");
    co_return Ok();
}

// The directory is a by-value parameter, so it lives in the coroutine frame and stays valid across
// the co_await.
QCoro::Task<Result<void>> initializeLogIn(QString dataDirectory)
{
    co_return co_await LogService::initialize(dataDirectory);
}

class ShellStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops what an earlier test in the same process left in the shared log service; TearDown
        // does the same for the next one.
        LogService::resetForTesting();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(m_dataDir.isValid());
    }
    void TearDown() override { LogService::resetForTesting(); }

    std::function<QCoro::Task<Result<void>>()> realLog() const
    {
        // The lambda hands its captured path to a free coroutine instead of being one itself. A
        // coroutine lambda would reach its captures through the closure object, which may be gone
        // when the coroutine resumes.
        return [dir = m_dataDir.path()] { return initializeLogIn(dir); };
    }

    // Flushes first, so that entries already logged are in the file when it is read. A log file
    // that cannot be opened reads as empty text, which also satisfies a check that some text is
    // absent.
    QString logText() const
    {
        LogService::flush();
        QFile file(DataLayout(m_dataDir.path()).logFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Each test gets a fresh directory, but the cases of a table within one test share it and
    // therefore share one log file.
    QTemporaryDir m_dataDir;
};

TEST_F(ShellStateTest, SuccessfulStartupBecomesReadyOnceAndLogsCompletion)
{
    int servicesStarted = 0;
    ShellState state({realLog(), [&servicesStarted](ShellState *) {
                          ++servicesStarted;
                          return succeed();
                      }});
    // The spy is attached after construction and still sees the one signal, because the sequence
    // finishes later, from the event loop. One signal stands for the whole start-up, not one for
    // each step.
    QSignalSpy changed(&state, &ShellState::changed);
    EXPECT_FALSE(state.isReady());

    ASSERT_TRUE(QTest::qWaitFor([&state] { return state.isReady(); }, 5000));
    EXPECT_EQ(servicesStarted, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(state.apiStartError().has_value());
    EXPECT_FALSE(state.banner().has_value());
    EXPECT_TRUE(logText().contains(QStringLiteral("💡 Velmora startup complete")));
}

struct FailingStartup
{
    const char *name;
    // An empty function tests as false, which is how the loop below knows to put realLog() in its
    // place.
    std::function<QCoro::Task<Result<void>>()> logStep; // empty: the real log service
    std::function<QCoro::Task<Result<void>>()> servicesStep;
    bool servicesShouldRun;
    QString failure;
};

TEST_F(ShellStateTest, AFailingStepEndsTheSequenceAndKeepsWhyOnTheSplash)
{
    const FailingStartup cases[] = {
        {"log step returns an error", fail, succeed, false, QStringLiteral("step failed")},
        {"log step throws", throwFailure, succeed, false, QStringLiteral("step threw")},
        {"service step returns an error", {}, fail, true, QStringLiteral("step failed")},
        {"service step throws", {}, throwFailure, true, QStringLiteral("step threw")},
    };
    for (const FailingStartup &c : cases) {
        SCOPED_TRACE(c.name);
        LogService::resetForTesting();
        bool logRan = false;
        bool servicesRan = false;
        // Each step is wrapped to note that it was entered, which shows where the sequence
        // stopped. The wrapped function is copied into the closure, so the state does not depend
        // on the table row.
        ShellState state({[&logRan, step = c.logStep ? c.logStep : realLog()] {
                              logRan = true;
                              return step();
                          },
                          [&servicesRan, step = c.servicesStep](ShellState *) {
                              servicesRan = true;
                              return step();
                          }});
        QSignalSpy changed(&state, &ShellState::changed);
        // The steps complete at once, so the sequence has ended when its last step was entered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.servicesShouldRun ? servicesRan : logRan; }, 5000));
        // A failing log step must keep the services step from being entered at all; a failing
        // services step can only follow a log step that worked.
        EXPECT_EQ(servicesRan, c.servicesShouldRun);
        EXPECT_FALSE(state.isReady());
        // A returned error and a thrown exception end up in the same place: the message of the
        // AppError or the what() text of the exception.
        EXPECT_EQ(state.startupFailure(), c.failure);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FALSE(logText().contains(QStringLiteral("Velmora startup complete")));
    }
}

/// Fails on its first `failures` runs and succeeds afterwards, counting its runs.
struct FlakyStep
{
    int failures = 0;
    int runs = 0;

    // Counts the run before comparing. With failures = 2, runs 1 and 2 fail and run 3 succeeds;
    // with failures = 0 the first run already succeeds.
    bool nextRunFails() { return ++runs <= failures; }
};

// Not a coroutine itself: it passes on the task of fail() or succeed(). The pointer has to stay
// valid for as long as the state may run the step.
QCoro::Task<Result<void>> flakyStep(FlakyStep *step)
{
    return step->nextRunFails() ? fail() : succeed();
}

/// A log that cannot be opened on the flaky step's failing runs, the real log afterwards.
QCoro::Task<Result<void>> flakyLog(FlakyStep *step, QString dataDirectory)
{
    if (step->nextRunFails())
        co_return Err(AppError(QStringLiteral("step failed")));
    co_return co_await LogService::initialize(dataDirectory);
}

// Traces of the table: with one log failure and one service failure, the first start stops at the
// log, the first retry passes the log and stops at the services, and the second retry repeats only
// the services. That makes two runs of each step.
TEST_F(ShellStateTest, ARetryRunsTheFailedStepsAgainAndBecomesReadyLikeAFirstStart)
{
    struct Case
    {
        const char *name;
        int logFailures;
        int serviceFailures;
        int logRuns;
        int serviceRuns;
    };
    const Case cases[] = {
        // The log is initialised once: after it succeeded only the service start-up runs again.
        {"service start-up failed twice", 0, 2, 1, 3},
        {"log failed", 1, 0, 2, 1},
        {"log failed, then the services", 1, 1, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogService::resetForTesting();
        // Both counters are declared before the state, so they outlive it; its step functions hold
        // references to them.
        FlakyStep log{c.logFailures};
        FlakyStep services{c.serviceFailures};
        ShellState state({[&log, dir = m_dataDir.path()] { return flakyLog(&log, dir); },
                          [&services](ShellState *) { return flakyStep(&services); }});
        // The log file already holds the completions of earlier rows, so the check at the end
        // compares with this count instead of expecting exactly one.
        const qsizetype completedBefore = logText().count(QStringLiteral("Velmora startup complete"));
        // Nothing to retry before the start-up has failed.
        state.retryStartup();
        // Three rounds are enough, since a row has at most two failures: two rounds end in a retry
        // and the third finds the state ready.
        for (int attempt = 0; attempt < 3 && !state.isReady(); ++attempt) {
            ASSERT_TRUE(QTest::qWaitFor([&state] { return state.startupFailure() || state.isReady(); }, 5000));
            if (state.isReady())
                break;
            EXPECT_EQ(state.startupFailure(), QStringLiteral("step failed"));
            state.retryStartup();
        }
        ASSERT_TRUE(state.isReady());
        EXPECT_FALSE(state.startupFailure().has_value());
        // The exact run counts also show that the retry made before any failure did not start an
        // extra run.
        EXPECT_EQ(log.runs, c.logRuns);
        EXPECT_EQ(services.runs, c.serviceRuns);
        EXPECT_EQ(logText().count(QStringLiteral("Velmora startup complete")), completedBefore + 1);

        // Once ready, a retry runs nothing.
        state.retryStartup();
        // Gives a run that was started by mistake the chance to be counted before the check.
        QCoreApplication::processEvents();
        EXPECT_EQ(services.runs, c.serviceRuns);
        EXPECT_TRUE(state.isReady());
    }
}

TEST_F(ShellStateTest, ApiErrorAndBannerChangesAreAnnounced)
{
    ShellState state({fail, [](ShellState *) { return succeed(); }});
    QSignalSpy changed(&state, &ShellState::changed);

    state.setApiStartError(QStringLiteral("Exception: port taken"));
    state.setBanner({QStringLiteral("Anna Muster: kaputt"), BannerSeverity::error});
    state.setBanner({QStringLiteral("Watchdog"), BannerSeverity::warning});
    EXPECT_EQ(state.apiStartError(), QStringLiteral("Exception: port taken"));
    EXPECT_EQ(state.banner(), (Banner{QStringLiteral("Watchdog"), BannerSeverity::warning}));

    state.clearBanner();
    EXPECT_FALSE(state.banner().has_value());
    EXPECT_EQ(state.apiStartError(), QStringLiteral("Exception: port taken"));
    // Two banners set, one cleared and one API error make four signals. The event loop does not
    // turn here, so the failing start-up adds no signal of its own.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ShellStateTest, ABannerHoldsTheConditionAndAClosedOneStaysClosedUntilItEnds)
{
    ShellState state({fail, [](ShellState *) { return succeed(); }});
    QSignalSpy changed(&state, &ShellState::changed);
    // A processing banner carries the key of its order, and endBanner() must match both source and
    // key to end it.
    const Banner orderA{QStringLiteral("Anna Alt: kaputt"), BannerSeverity::error, BannerSource::processing,
                        QStringLiteral("a")};
    const Banner orderB{QStringLiteral("Bernd Bau: kaputt"), BannerSeverity::error, BannerSource::processing,
                        QStringLiteral("b")};
    const Banner sidexis{QStringLiteral("SIDEXIS Ausgangspostfach nicht erreichbar"), BannerSeverity::warning,
                         BannerSource::sidexisInbox};

    state.setBanner(orderA);
    state.setBanner(orderA);
    // Setting the banner that is already showing announces nothing.
    EXPECT_EQ(changed.count(), 1);

    // Closed by staff: the same failure again shows nothing; a new one does.
    state.clearBanner();
    state.setBanner(orderA);
    EXPECT_FALSE(state.banner().has_value());
    state.setBanner(sidexis);
    EXPECT_EQ(state.banner(), sidexis);
    // Shown, closed and replaced by the next condition make three; the suppressed repeat adds
    // none.
    EXPECT_EQ(changed.count(), 3);

    // Another order's end, or another source's, leaves the banner alone.
    state.endBanner(BannerSource::processing, QStringLiteral("b"));
    state.endBanner(BannerSource::watchdog);
    EXPECT_EQ(state.banner(), sidexis);
    EXPECT_EQ(changed.count(), 3);

    state.endBanner(BannerSource::sidexisInbox);
    EXPECT_FALSE(state.banner().has_value());
    EXPECT_EQ(changed.count(), 4);

    // Once order A's failure ended, the same text again is a new failure and shows.
    state.endBanner(BannerSource::processing, QStringLiteral("a"));
    // Ending a condition whose banner was closed changes nothing on screen and so sends no signal,
    // but it lifts the suppression. That suppression had outlasted another banner being shown and
    // ended.
    EXPECT_EQ(changed.count(), 4);
    state.setBanner(orderA);
    EXPECT_EQ(state.banner(), orderA);
    state.setBanner(orderB);
    state.endBanner(BannerSource::processing, QStringLiteral("a"));
    // Order B's banner had replaced order A's, so the end of A must not take B's away.
    EXPECT_EQ(state.banner(), orderB);
}

TEST_F(ShellStateTest, ARestartSetsOrClearsTheApiStartError)
{
    Result<void> outcome = Ok();
    // The third function is the restart step. It captures the outcome by reference, so the test
    // can choose the result of each restart just before it.
    ShellState state({fail, [](ShellState *) { return succeed(); },
                      [&outcome] { return answer(outcome); }});
    state.setApiStartError(QStringLiteral("Exception: Port belegt"));

    outcome = Err(AppError(QStringLiteral("Exception: Port 1 belegt")));
    EXPECT_TRUE(testing_support::runTask(state.restartServices()).isErr());
    // A failed restart replaces the earlier error text with its own, and a successful one below
    // removes it.
    EXPECT_EQ(state.apiStartError(), QStringLiteral("Exception: Port 1 belegt"));

    outcome = Ok();
    EXPECT_TRUE(testing_support::runTask(state.restartServices()).isOk());
    EXPECT_FALSE(state.apiStartError().has_value());
}

} // namespace
