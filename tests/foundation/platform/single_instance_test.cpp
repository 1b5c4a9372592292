/*
 * Tests the rule that one process at a time holds a data directory. Claiming takes a lock file in
 * that directory; a later claimant finds it held, looks up the holder's process id and asks the
 * holder, over a local socket named after the directory, to show itself. The holder answers from
 * its event loop, so the tests run the second claimant in another thread while the main thread
 * keeps processing events. Other tests speak the raw protocol, a "show" line answered by an "ok"
 * line, to pin down refusals and who closes the connection.
 */
#include "foundation/platform/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using namespace std::chrono_literals;
using Claim = SingleInstance::Claim;

/// Claims in another thread, as a second process would, while this thread's event loop
/// serves the first instance.
Claim claimFromAnotherThread(const QString &directory, std::chrono::milliseconds answerWait = 5s)
{
    // The second instance is built inside the thread, because a QObject belongs to the thread that
    // creates it.
    std::future<Result<Claim>> pending = std::async(std::launch::async, [directory, answerWait] {
        SingleInstance second(directory, answerWait, 10ms);
        return second.claim();
    });
    // A plain get() would block this thread's event loop, the first instance could not answer, and
    // the claim would come back as AnotherSilent.
    while (pending.wait_for(0ms) != std::future_status::ready)
        QTest::qWait(5);
    const Result<Claim> claimed = pending.get();
    EXPECT_TRUE(claimed.isOk()) << (claimed.isErr() ? claimed.error().message().toStdString() : "");
    // A failed claim has already failed the test above; First also differs from the
    // AnotherAnswered that callers expect.
    return claimed.isOk() ? claimed.value() : Claim::First;
}

/// The process id of a process that has ended.
qint64 endedProcessId()
{
    QProcess process;
    // Runs this test program again with a filter that matches no test, so it ends quickly. The
    // result is 0 if it did not start or end in time, which the caller must reject.
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NoTestHasThisName")});
    if (!process.waitForStarted(60000))
        return 0;
    // Read while the process has not been waited for, because QProcess reports 0 once it has
    // finished.
    const qint64 processId = process.processId();
    return process.waitForFinished(60000) ? processId : 0;
}

TEST(SingleInstanceTest, TheFirstStartTakesTheDirectoryAndASecondStartAsksItToShowItself)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Neither folder exists yet, so claim() has to create them before it can place the lock file;
    // the umlaut and the space exercise the path handling.
    const QString directory = home.filePath(QStringLiteral("Jürgen Groß/Velmora"));
    SingleInstance first(directory);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    const Result<Claim> claimed = first.claim();

    ASSERT_TRUE(claimed.isOk()) << claimed.error().message().toStdString();
    EXPECT_EQ(claimed.value(), Claim::First);
    EXPECT_TRUE(QFile::exists(QDir(directory).filePath(SingleInstance::lockFileName())));
    EXPECT_EQ(claimFromAnotherThread(directory), Claim::AnotherAnswered);
    EXPECT_EQ(shown.count(), 1);
    // The same directory spelt differently is still the same directory.
    EXPECT_EQ(claimFromAnotherThread(directory + QStringLiteral("/../Velmora/")), Claim::AnotherAnswered);
    EXPECT_EQ(shown.count(), 2);
}

TEST(SingleInstanceTest, ASecondStartHandsTheForegroundToTheHolderBeforeAskingIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    SingleInstance first(home.path());
    // Written by the claiming thread and read by this one, hence atomic.
    std::atomic<qint64> granted{0};
    qint64 grantedWhenAsked = -1;
    // Samples the grant at the moment the request arrives: -1 would mean no request came, 0 that
    // it came before the grant.
    QObject::connect(&first, &SingleInstance::showRequested, &first, [&] { grantedWhenAsked = granted.load(); });
    ASSERT_TRUE(first.claim().isOk());

    std::future<Result<Claim>> pending = std::async(std::launch::async, [&home, &granted] {
        SingleInstance second(home.path(), 5s, 10ms, nullptr, [&granted](qint64 processId) { granted = processId; });
        return second.claim();
    });
    while (pending.wait_for(0ms) != std::future_status::ready)
        QTest::qWait(5);
    const Result<Claim> claimed = pending.get();

    ASSERT_TRUE(claimed.isOk());
    EXPECT_EQ(claimed.value(), Claim::AnotherAnswered);
    // The holder is this process, which noted its id in the lock file.
    EXPECT_EQ(granted.load(), QCoreApplication::applicationPid());
    EXPECT_EQ(grantedWhenAsked, QCoreApplication::applicationPid());
}

TEST(SingleInstanceTest, TwoDataDirectoriesRunSideBySide)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    SingleInstance anna(home.filePath(QStringLiteral("anna/Velmora")));
    SingleInstance bert(home.filePath(QStringLiteral("bert/Velmora")));
    QSignalSpy annaShown(&anna, &SingleInstance::showRequested);

    const Result<Claim> annaClaim = anna.claim();
    const Result<Claim> bertClaim = bert.claim();

    ASSERT_TRUE(annaClaim.isOk() && bertClaim.isOk());
    EXPECT_EQ(annaClaim.value(), Claim::First);
    EXPECT_EQ(bertClaim.value(), Claim::First);
    // Different names keep a request for one directory from reaching the holder of the other.
    EXPECT_NE(SingleInstance::serverName(home.filePath(QStringLiteral("anna/Velmora"))),
              SingleInstance::serverName(home.filePath(QStringLiteral("bert/Velmora"))));
    EXPECT_EQ(claimFromAnotherThread(home.filePath(QStringLiteral("bert/Velmora"))), Claim::AnotherAnswered);
    EXPECT_EQ(annaShown.count(), 0);
}

TEST(SingleInstanceTest, ALockLeftByAnEndedProcessIsTakenOver)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString lockPath = home.filePath(SingleInstance::lockFileName());
    // A lock file as a crashed run leaves it: written by QLockFile, naming a process that is gone.
    QByteArray lockContent;
    {
        QLockFile lock(lockPath);
        // The lock's destructor deletes the file, so its content has to be copied inside this
        // block.
        ASSERT_TRUE(lock.tryLock(0ms));
        QFile written(lockPath);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        lockContent = written.readAll();
    }
    const qint64 ended = endedProcessId();
    ASSERT_NE(ended, 0);
    // The first line of a QLockFile file is the process id. Only that line is swapped:
    // "4711\nrest" becomes "815\nrest" when the ended process had id 815.
    lockContent = QByteArray::number(ended) + lockContent.mid(lockContent.indexOf('\n'));
    {
        QFile leftOver(lockPath);
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
        leftOver.write(lockContent);
    }
    SingleInstance restarted(home.path());

    const Result<Claim> claimed = restarted.claim();

    ASSERT_TRUE(claimed.isOk()) << claimed.error().message().toStdString();
    EXPECT_EQ(claimed.value(), Claim::First);
    EXPECT_EQ(claimFromAnotherThread(home.path()), Claim::AnotherAnswered);
}

TEST(SingleInstanceTest, AHolderThatDoesNotAnswerInTimeIsReportedWithItsProcess)
{
    struct Case
    {
        const char *name;
        bool listens; // listening without ever answering, or not listening at all
    };
    for (const Case c : {Case{"listens but never answers", true}, Case{"does not listen", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // This process itself plays the holder, so the reported holder id must be its own.
        QLockFile held(home.filePath(SingleInstance::lockFileName()));
        ASSERT_TRUE(held.tryLock(0ms));
        QLocalServer mute;
        if (c.listens) {
            // On Unix a socket file left by a crashed run would make listen() fail.
            QLocalServer::removeServer(SingleInstance::serverName(home.path()));
            ASSERT_TRUE(mute.listen(SingleInstance::serverName(home.path())));
        }
        SingleInstance second(home.path(), 200ms, 10ms);

        const Result<Claim> claimed = second.claim();

        ASSERT_TRUE(claimed.isOk());
        EXPECT_EQ(claimed.value(), Claim::AnotherSilent);
        EXPECT_EQ(second.holderProcessId(), QCoreApplication::applicationPid());
        EXPECT_TRUE(held.isLocked());
    }
}

TEST(SingleInstanceTest, OnlyTheShowRequestIsAnswered)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    SingleInstance first(home.path());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    ASSERT_TRUE(first.claim().isOk());

    // One complete line with an unknown word, and 200 bytes without a line end.
    for (const QByteArray &request : {QByteArray("quit\n"), QByteArray(200, 'x')}) {
        std::future<QByteArray> answer = std::async(std::launch::async, [&home, request] {
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::serverName(home.path()));
            // Success is an empty answer, so a failed connection returns a text to stay
            // distinguishable.
            if (!socket.waitForConnected(5000))
                return QByteArray("no connection");
            socket.write(request);
            socket.waitForBytesWritten(5000);
            // Runs until the holder closes the connection or five seconds pass without data.
            while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000)) {
            }
            return socket.readAll();
        });
        while (answer.wait_for(0ms) != std::future_status::ready)
            QTest::qWait(5);
        EXPECT_EQ(answer.get(), QByteArray()) << request.left(10).toStdString();
    }
    EXPECT_EQ(shown.count(), 0);
}

TEST(SingleInstanceTest, TheAskerClosesTheConnectionOnceItHasReadTheAnswer)
{
    // Closing from the holder's end may throw away an answer not yet read (Windows pipes),
    // so the holder leaves the connection to the asker and drops it only after its wait.
    struct Case
    {
        const char *name;
        std::chrono::milliseconds holderWait;
        int observeMs;
        bool closedByHolder;
    };
    // In the first case the holder would wait 60 s and the asker looks for 300 ms, so the
    // connection must still be open. In the second the holder waits 50 ms and the asker up to 10
    // s, so the holder has to be the one that closes it.
    for (const Case c : {Case{"asker still reading", 60s, 300, false}, Case{"asker that stays", 50ms, 10000, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        SingleInstance first(home.path(), c.holderWait);
        ASSERT_TRUE(first.claim().isOk());

        std::future<std::pair<QByteArray, bool>> asked = std::async(std::launch::async, [&home, observeMs = c.observeMs] {
            QLocalSocket socket;
            socket.connectToServer(SingleInstance::serverName(home.path()));
            if (!socket.waitForConnected(5000))
                return std::pair(QByteArray("no connection"), false);
            socket.write("show\n");
            socket.waitForBytesWritten(5000);
            while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
            }
            const QByteArray answer = socket.readLine();
            // The state is tested first because waitForDisconnected() returns false on a socket
            // that is already disconnected.
            const bool closed = socket.state() != QLocalSocket::ConnectedState || socket.waitForDisconnected(observeMs);
            return std::pair(answer, closed);
        });
        while (asked.wait_for(0ms) != std::future_status::ready)
            QTest::qWait(5);
        const auto [answer, closed] = asked.get();
        EXPECT_EQ(answer, QByteArray("ok\n"));
        EXPECT_EQ(closed, c.closedByHolder);
    }
}

} // namespace
