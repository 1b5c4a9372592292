/*
 * Checks that a session-end watcher runs its stop callback once, on a confirmed end, first through
 * its methods and on Windows also through messages to its own window.
 */
#include "foundation/platform/session_end_watcher.h"

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

TEST(SessionEndWatcherTest, StopsOnceWhenTheSessionEndsAndNotWhenItsEndIsCancelled)
{
    int stops = 0;
    SessionEndWatcher watcher([&stops] { ++stops; });

    EXPECT_TRUE(watcher.queryEnd());
    // False means the end was called off after the query, so nothing may stop.
    watcher.endSession(false);
    EXPECT_EQ(stops, 0);
    watcher.endSession(true);
    watcher.endSession(true);
    EXPECT_EQ(stops, 1);
}

#ifdef Q_OS_WIN
TEST(SessionEndWatcherTest, TheSessionMessagesReachItsOwnWindowAndAPoliteCloseDoesNotRemoveIt)
{
    int stops = 0;
    SessionEndWatcher watcher([&stops] { ++stops; });
    HWND window = static_cast<HWND>(watcher.nativeWindow());
    if (!window)
        GTEST_SKIP() << "no window: Wine without a display creates no windows";

    // WM_CLOSE would by default destroy the window, and the session messages below would reach
    // nobody.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(stops, 0);
    // The stop runs inside the message: Windows may end the process as soon as it returns.
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(stops, 1);
}
#endif
