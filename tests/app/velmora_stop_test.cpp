// The real executable's orderly stop: asked politely, and at the end of the user's session.
#include "app/service_container.h"
#include "app/velmora_process.h"
#include "core/services/settings_service.h"
#include "core/platform/session_end_watcher.h"
#include "core/platform/single_instance.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
/// The session watcher's window of the process, as Windows would find it to end the session.
HWND sessionWindowOf(qint64 processId)
{
    // EnumWindows takes a plain function pointer, so the callback cannot capture; the wanted
    // process and the result travel through its LPARAM instead.
    struct Search
    {
        DWORD processId;
        HWND found;
    } search{static_cast<DWORD>(processId), nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto *wanted = reinterpret_cast<Search *>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            // Both must match: a process can own several top-level windows, and another instance
            // would have a window of the same class.
            if (owner == wanted->processId
                && QString::fromWCharArray(className) == SessionEndWatcher::windowClassName()) {
                wanted->found = window;
                // FALSE ends the enumeration at the first match. Without a match the result stays
                // null.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

/// Ends the session for the process as Windows does: asks, then ends it.
bool endSession(app_testing::VelmoraProcess &velmora)
{
    HWND window = sessionWindowOf(velmora.processId());
    if (!window)
        return false;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000, &answer);
    // Only TRUE counts as consent; after any other answer the end of the session is not announced
    // and the case fails.
    if (answer != TRUE)
        return false;
    // The answer to this message is not looked at; what counts is that the process ends within the
    // following 20 seconds.
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000, &answer);
    return velmora.waitForEnd(20000);
}
#else
/// A Linux session ends its programs with SIGTERM.
bool endSession(app_testing::VelmoraProcess &velmora)
{
    return velmora.stop();
}
#endif

// Each case prepares a new data directory, starts the program, stops it in its own way and then
// reads the log. The log must show the stopping message with the right reason, then the API
// server's stop, then the final message.
TEST(VelmoraStopTest, APoliteStopAndTheEndOfTheSessionStopInOrderAndLeaveNoLock)
{
    struct Case
    {
        const char *name;
        std::function<bool(app_testing::VelmoraProcess &)> stop;
        const char *reason;
    };
    // On Windows the session end is a route of its own and is logged as such. Elsewhere both cases
    // use the same stop, so the same reason is expected.
    const std::vector<Case> cases = {
        {"termination requested", [](app_testing::VelmoraProcess &velmora) { return velmora.stop(); },
         "termination requested"},
#ifdef Q_OS_WIN
        {"the session ends", endSession, "the session ends"},
#else
        {"the session ends (SIGTERM)", endSession, "termination requested"},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir xdgDataHome;
        ASSERT_TRUE(xdgDataHome.isValid());
        app_testing::VelmoraProcess velmora(xdgDataHome.path());
        {
            // Any free port, so that the default port stays free for the tests that need it.
            ServiceContainer container(DataLayout(velmora.dataDirectory()), velmora.registryFile());
            PartialSetting setting;
            setting.apiPort = 0;
            testing_support::runTask(container.settingsService().save(setting));
        }
        // The container above is destroyed by now, so its connection to the store is closed before
        // the program opens the same file.
        ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();

        ASSERT_TRUE(c.stop(velmora)) << velmora.log().toStdString();
        const QString log = velmora.log();
        // Each search begins where the previous message was found, so a message counts only if it
        // comes after the one before. A missing message gives -1: with the first at 400 and no API
        // entry, -1 > 400 fails.
        const qsizetype stopping = log.indexOf(QStringLiteral("Velmora stopping (") + QLatin1String(c.reason) + ')');
        const qsizetype apiStopped = log.indexOf(QStringLiteral("ApiServer: stopped"), stopping);
        const qsizetype stopped = log.indexOf(QStringLiteral("Velmora stopped"), apiStopped);
        EXPECT_GE(stopping, 0) << log.toStdString();
        EXPECT_GT(apiStopped, stopping);
        EXPECT_GT(stopped, apiStopped);
        EXPECT_FALSE(QFile::exists(velmora.dataDirectory() + QLatin1Char('/') + SingleInstance::lockFileName()));
    }
}

} // namespace
