// The real executable's orderly stop: asked politely, and at the end of the user's session.
#include "ui/app/service_container.h"
#include "ui/app/velmora_process.h"
#include "workflow/settings_service.h"
#include "foundation/platform/session_end_watcher.h"
#include "foundation/platform/single_instance.h"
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
            if (owner == wanted->processId
                && QString::fromWCharArray(className) == SessionEndWatcher::windowClassName()) {
                wanted->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

/// Ends the session for the process as Windows does: asks, then ends it. False when it
/// has no session window (Wine without a display makes none).
bool endSession(app_testing::VelmoraProcess &velmora)
{
    HWND window = sessionWindowOf(velmora.processId());
    if (!window)
        return false;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000, &answer);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000, &answer);
    return true;
}
#endif

/// The real executable in a data directory of its own, its API on any free port so that the
/// default port stays free for the tests that need it.
class VelmoraStopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xdgDataHome.isValid());
        {
            ServiceContainer container(DataLayout(m_velmora.dataDirectory()), m_velmora.registryFile());
            PartialSetting setting;
            setting.apiPort = 0;
            testing_support::runTask(container.settingsService().save(setting));
        }
        ASSERT_TRUE(m_velmora.start()) << m_velmora.log().toStdString();
    }

    /// The log shows the stop from its first line to its last, with the API stopped between,
    /// and the lock is gone.
    void expectOrderlyStop(const QString &reason)
    {
        const QString log = m_velmora.log();
        const qsizetype stopping = log.indexOf(QStringLiteral("Velmora stopping (") + reason + QLatin1Char(')'));
        const qsizetype apiStopped = log.indexOf(QStringLiteral("ApiServer: stopped"), stopping);
        const qsizetype stopped = log.indexOf(QStringLiteral("Velmora stopped"), apiStopped);
        EXPECT_GE(stopping, 0) << log.toStdString();
        EXPECT_GT(apiStopped, stopping);
        EXPECT_GT(stopped, apiStopped);
        EXPECT_FALSE(QFile::exists(m_velmora.dataDirectory() + QLatin1Char('/') + SingleInstance::lockFileName()));
    }

    QTemporaryDir m_xdgDataHome;
    app_testing::VelmoraProcess m_velmora{m_xdgDataHome.path()};
};

} // namespace

// A Linux session ends its programs with SIGTERM, which is what the polite stop sends there.
TEST_F(VelmoraStopTest, APoliteStopRunsTheOrderlyStop)
{
    ASSERT_TRUE(m_velmora.stop()) << m_velmora.log().toStdString();
    expectOrderlyStop(QStringLiteral("termination requested"));
}

#ifdef Q_OS_WIN
TEST_F(VelmoraStopTest, TheEndOfTheWindowsSessionRunsTheOrderlyStopBeforeItAnswers)
{
    if (!endSession(m_velmora))
        GTEST_SKIP() << "no session window: Wine without a display creates no windows";
    // The stop is done once WM_ENDSESSION has been answered; the process ends afterwards.
    expectOrderlyStop(QStringLiteral("the session ends"));
    EXPECT_TRUE(m_velmora.waitForEnd(20000));
}
#endif
