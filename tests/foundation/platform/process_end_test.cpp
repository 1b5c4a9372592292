#include "foundation/platform/process_end.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(ProcessEndTest, EndsWithItsCodeAndItsOutputWhileTheExitWouldWaitForALockAThreadKeeps)
{
#ifdef Q_OS_WIN
    QProcess holder;
    holder.start(QStringLiteral(EXIT_LOCK_HOLDER_PATH), {QStringLiteral("quick")});
    ASSERT_TRUE(holder.waitForStarted(60000));
    // A bound for a process start under Wine on a busy machine, not a measure: without the
    // quick end the program never ends.
    const bool ended = holder.waitForFinished(120000);
    if (!ended) {
        holder.kill();
        holder.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the exit waited for the lock";
    EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(holder.exitCode(), 7);
    EXPECT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("shut down"));
    EXPECT_TRUE(holder.readAllStandardError().isEmpty());
#else
    // Elsewhere the exit stops no threads and main's return ends the process.
    EXPECT_EQ(ProcessEnd::afterShutdown(7), 7);
    EXPECT_EQ(ProcessEnd::afterShutdown(0), 0);
#endif
}

} // namespace
