/*
 * Walks through the composed application by clicking its navigation entries and dashboard cards
 * and checks which page is shown after each click. The fixture builds the real container, start-up
 * and pages on a temporary directory, with test doubles for the updater, file picker, folder
 * opener and URL opener. A test calls start() first, which shows the window and waits until the
 * start-up is complete. Pane and cards both lead to the shell's current page, which is replaced by
 * a newly built one at each change.
 */
#include "app/app_shell.h"
#include "app/lumora_app.h"
#include "app/navigation_index.h"
#include "app/navigation_pane.h"
#include "app/service_container.h"
#include "app/service_startup.h"
#include "app/shell_pages.h"
#include "app/shell_state.h"
#include "core/log/log_service.h"
#include "core/services/settings_service.h"
#include "core/services/temp_service.h"
#include "features/admin/log_viewer_screen.h"
#include "features/home/home_screen.h"
#include "features/home/section_card.h"
#include "features/orders/patients_list_screen.h"
#include "features/systems/systems_screen.h"
#include "features/settings/settings_screen.h"
#include "support/quiet_platform.h"
#include "support/task_runner.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

/// The whole application as `main` composes it, on a throwaway data directory.
class ApplicationWalkTest : public ::testing::Test
{
protected:
    // The members are already constructed here, so the container can store a setting before the
    // application starts. The port is saved as 0, which lets the system choose a free one and
    // keeps the test clear of a port in use. The log and temp services keep static state, so they
    // are reset first.
    void SetUp() override
    {
        ASSERT_TRUE(m_dataDir.isValid());
        TempService::resetForTesting();
        LogService::resetForTesting();
        LogService::setConsoleWriterForTesting([](const QString &) {});
        PartialSetting setting;
        setting.apiPort = 0;
        testing_support::runTask(m_container->settingsService().save(setting));
    }

    // The window goes first because its pages and callbacks use the container. The static services
    // are reset last, so the next test finds no state from this one.
    void TearDown() override
    {
        m_app.reset();
        m_container.reset();
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    void start()
    {
        // The callbacks capture the fixture and reach its members when they are called, so those
        // members must outlive the application object.
        m_app = std::make_unique<LumoraApp>(
            StartupSteps{
                .initializeLog = [root = m_layout.root()] { return LogService::initialize(root); },
                .startServices = [this](ShellState *shell) { return m_startup.run(shell); },
                .restartServices = [this] { return m_startup.restartServices(); },
            },
            m_container->navigationIndex(), [this] { ++m_helpOpened; },
            [this](int index, AppShell::RestartOperation restart, QWidget *parent) {
                return m_pages.build(index, std::move(restart), parent);
            });
        m_app->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_app->state()->isReady(); }, 20000));
    }

    AppShell &shell() { return *m_app->shell(); }

    // The order of these members matters: the layout reads the temporary path, the container reads
    // the layout, and the start-up and pages dereference the container. Moving one above what it
    // reads would use a member that is not yet constructed.
    QTemporaryDir m_dataDir;
    DataLayout m_layout{m_dataDir.path() + QStringLiteral("/Velmora")};
    std::unique_ptr<ServiceContainer> m_container =
        std::make_unique<ServiceContainer>(m_layout, m_layout.root() + QStringLiteral("/vdds_mmi.ini"));
    testing_support::OfflineUpdater m_updater;
    ServiceStartup m_startup{*m_container, m_updater, QUrl(QStringLiteral("http://127.0.0.1:9/feed.json"))};
    testing_support::NoFolderOpener m_folders;
    testing_support::NoFilePicker m_picker;
    testing_support::NoUrlOpener m_urls;
    ShellPages m_pages{*m_container, m_folders, SettingsPlatform{m_updater, m_picker, m_urls},
                       ProductInfo{QStringLiteral("1.0.0"), QUrl(), QUrl()}};
    std::unique_ptr<LumoraApp> m_app;
    int m_helpOpened = 0;
};

TEST_F(ApplicationWalkTest, EveryEntryShowsItsPageAndDeletesTheOneBefore)
{
    start();
    ASSERT_NE(qobject_cast<HomeScreen *>(shell().currentPage()), nullptr);

    const auto isHome = [](QWidget *page) { return qobject_cast<HomeScreen *>(page) != nullptr; };
    const auto isSystems = [](QWidget *page) { return qobject_cast<SystemsScreen *>(page) != nullptr; };
    const auto isLog = [](QWidget *page) { return qobject_cast<LogViewerScreen *>(page) != nullptr; };
    const auto isOrders = [](QWidget *page) { return qobject_cast<PatientsListScreen *>(page) != nullptr; };
    const auto isSettings = [](QWidget *page) { return qobject_cast<SettingsScreen *>(page) != nullptr; };
    // The walk begins on Home, so Home comes last: each click then leads to a different page, and
    // the home page is in place for the help check below.
    const struct
    {
        int entry;
        std::function<bool(QWidget *)> expected;
    } walk[] = {
        {AppShell::Orders, isOrders}, {AppShell::Systems, isSystems}, {AppShell::Log, isLog},
        {AppShell::Settings, isSettings}, {AppShell::Home, isHome},
    };
    for (const auto &step : walk) {
        // A QPointer becomes null when its object is deleted, which makes the removal of the old
        // page observable.
        QPointer<QWidget> previous = shell().currentPage();
        shell().navigationPane()->entryButton(step.entry)->click();
        QWidget *page = shell().currentPage();
        ASSERT_NE(page, nullptr) << step.entry;
        EXPECT_TRUE(step.expected(page)) << step.entry;
        EXPECT_EQ(page->accessibleName(), AppShell::entryLabel(step.entry));
        // A page added to a shown window appears on the next turn of the event loop.
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->isVisible(); }, 5000)) << step.entry;
        // Carries out pending deleteLater() calls now, so the check on the old page does not
        // depend on when the event loop would get to them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(previous.isNull()) << step.entry;
    }

    // Documentation has no page of its own: the click calls the help callback once and leaves the
    // same home page object in place.
    QPointer<QWidget> home = shell().currentPage();
    shell().navigationPane()->entryButton(AppShell::Documentation)->click();
    EXPECT_EQ(m_helpOpened, 1);
    EXPECT_EQ(shell().currentPage(), home.data());
}

TEST_F(ApplicationWalkTest, TheDashboardCardsOpenTheOrdersAndSystemsPages)
{
    start();
    auto *home = qobject_cast<HomeScreen *>(shell().currentPage());
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->ordersCard(), Qt::LeftButton);
    EXPECT_EQ(m_container->navigationIndex().value(), AppShell::Orders);
    EXPECT_EQ(shell().currentPage()->accessibleName(), QStringLiteral("Aufträge"));

    shell().navigationPane()->entryButton(AppShell::Home)->click();
    // The first home page was deleted when Orders opened, so the pointer has to be fetched again
    // from the new page.
    home = qobject_cast<HomeScreen *>(shell().currentPage());
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->systemsCard(), Qt::LeftButton);
    EXPECT_NE(qobject_cast<SystemsScreen *>(shell().currentPage()), nullptr);
    // The click came from a card, not from the pane, so a checked entry shows that the pane
    // follows the page change.
    EXPECT_TRUE(shell().navigationPane()->entryButton(AppShell::Systems)->isChecked());
}

} // namespace
