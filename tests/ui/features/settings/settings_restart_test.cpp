/*
 * Runs the settings page against the actual services in one process and asks the API over HTTP
 * which port and key are in force. The fixture puts a service container and its startup object on
 * a temporary data directory; the test saves a port there, starts the services and only then
 * builds the page. The page's restart button calls back into that same startup object, so what the
 * page saved reaches the running API by this path. Temp and log services are process-wide state
 * and are reset before and after the test.
 */
#include "ui/features/settings/settings_screen.h"

#include "ui/app/service_container.h"
#include "ui/app/service_startup.h"
#include "foundation/log/log_service.h"
#include "workflow/settings_service.h"
#include "workflow/temp_service.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/number_box.h"
#include "api/api_server.h"
#include "api/http_test_client.h"
#include "ui/features/settings/service_tab.h"
#include "support/quiet_platform.h"
#include "support/task_runner.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

using testing_support::NoFilePicker;
using testing_support::NoUrlOpener;
using testing_support::OfflineUpdater;

// Listening on port 0 lets the system choose an unused port. The probe socket closes on return,
// which frees the number for the API to bind; nothing reserves it until then.
quint16 freePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
    return probe.serverPort();
}

// An empty key sends no x-api-key header at all, not an empty one. 0 stands for "no answer", which
// no HTTP status can be confused with.
int status(quint16 port, const QByteArray &key)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!key.isEmpty())
        headers.append({QByteArrayLiteral("x-api-key"), key});
    const std::optional<api_testing::HttpAnswer> answer = api_testing::fetch(port, "GET", "/api/v1/systems", headers);
    return answer ? answer->status : 0;
}

/// The whole way of a newcomer: the services run on one port; the page saves another port and
/// a key, and its restart moves the API there.
class SettingsRestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dataDir.isValid());
        TempService::resetForTesting();
        LogService::resetForTesting();
        // Set after the reset and before initialize(), so the writer, which drops what it is
        // given, is in place when logging starts.
        LogService::setConsoleWriterForTesting([](const QString &) {});
        ASSERT_TRUE(testing_support::runTask(LogService::initialize(m_layout.root())).isOk());
    }

    void TearDown() override
    {
        // The page was handed the container's services and a callback into m_startup, so it has to
        // go before the container.
        m_screen.reset();
        m_container.reset();
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    // The declaration order is the initialisation order and matters here: the layout takes its
    // root from the directory, the container takes the layout, and the startup object refers to
    // the container.
    QTemporaryDir m_dataDir;
    DataLayout m_layout{m_dataDir.path() + QStringLiteral("/Velmora")};
    OfflineUpdater m_updater;
    NoFilePicker m_picker;
    NoUrlOpener m_urls;
    std::unique_ptr<ServiceContainer> m_container =
        std::make_unique<ServiceContainer>(m_layout, m_layout.root() + QStringLiteral("/vdds_mmi.ini"));
    ServiceStartup m_startup{*m_container, m_updater, QUrl()};
    std::unique_ptr<SettingsScreen> m_screen;
};

TEST_F(SettingsRestartTest, TheApiAnswersOnTheSavedPortWithTheSavedKeyAfterTheRestart)
{
    const quint16 oldPort = freePort();
    PartialSetting initial;
    initial.apiPort = oldPort;
    // Saved before the services run, because the API takes its port from the stored settings when
    // it starts.
    testing_support::runTask(m_container->settingsService().save(initial));
    ASSERT_TRUE(testing_support::runTask(m_startup.run(nullptr)).isOk());
    ASSERT_EQ(m_container->apiServer().port(), oldPort);
    EXPECT_EQ(status(oldPort, {}), 200); // no key configured yet

    // The bars must outlast the test's waits: both the save's bar and the restart's are counted at
    // the end, and the restart alone may take 20 s, so 60 s leaves room.
    m_screen = std::make_unique<SettingsScreen>(
        m_container->settingsService(), m_container->systemRepository(), SettingsPlatform{m_updater, m_picker, m_urls},
        ProductInfo{}, [this] { return m_startup.restartServices(); },
        SettingsTiming{.pathCheckDebounce = 1ms, .toastDuration = 60s});
    m_screen->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_screen->isLoaded(); }, 5000));
    ServiceTab *service = m_screen->serviceTab();
    // Taken while the saved port is also the one in use; the hint has to differ after the save and
    // return to this text after the restart.
    const QString standardHint = service->portHint()->text();

    const quint16 newPort = freePort();
    service->portBox()->setFocus();
    // With the old number selected, the typed digits replace it instead of being added to it;
    // Return commits the value.
    service->portBox()->findChild<QLineEdit *>()->selectAll();
    QTest::keyClicks(service->portBox(), QString::number(newPort));
    QTest::keyClick(service->portBox(), Qt::Key_Return);
    service->apiKeyEdit()->setText(QStringLiteral("geheim"));
    m_screen->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_screen->isSaving() && !m_screen->toasts()->toasts().isEmpty(); },
                                5000));
    EXPECT_EQ(m_screen->toasts()->toasts().first()->title(), QStringLiteral("Konfiguration gespeichert"));

    // Saving restarts nothing: the API stays where it was, and asks for the key at once.
    EXPECT_NE(service->portHint()->text(), standardHint);
    EXPECT_EQ(m_container->apiServer().port(), oldPort);
    // The request without a key that got 200 before the save now gets 401, on the port that has
    // not changed.
    EXPECT_EQ(status(oldPort, {}), 401);

    // (The busy state while a restart runs is the widget test's; here it may end at once.)
    service->restartButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([service] { return !service->restartButton()->isBusy(); }, 20000));
    EXPECT_EQ(m_container->apiServer().port(), newPort);
    EXPECT_EQ(status(newPort, "geheim"), 200);
    EXPECT_EQ(status(newPort, "falsch"), 401);
    EXPECT_EQ(service->portHint()->text(), standardHint);
    const QList<InfoBar *> bars = m_screen->toasts()->toasts();
    ASSERT_EQ(bars.size(), 2); // the save's bar, then the restart's
    EXPECT_EQ(bars[1]->severity(), Theme::Severity::Success);
    EXPECT_EQ(bars[1]->title(), QStringLiteral("Dienste neu gestartet"));
}

} // namespace
