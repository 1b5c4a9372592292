/*
 * Compares a full capture with one that skips a caller frame: the second is exactly one entry
 * shorter and still ends at the same outermost frame.
 */
#include "foundation/platform/call_stack.h"

#include <gtest/gtest.h>

namespace {

TEST(CallStackTest, LeavesOutItsOwnFrameAndTheSkippedCallerFrames)
{
    const QStringList all = CallStack::capture();
    const QStringList callers = CallStack::capture(1);

    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(callers.size() + 1, all.size());
    EXPECT_EQ(callers.last(), all.last());
    for (const QString &frame : all)
        EXPECT_FALSE(frame.contains(QLatin1String("CallStack::capture"))) << frame.toStdString();
}

} // namespace
