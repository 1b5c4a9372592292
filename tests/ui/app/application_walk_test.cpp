/*
 * Drives the complete application window in tests, from startup through navigation and page
 * actions, against services that keep their data in a temporary directory. The base fixture wires
 * container, startup steps and page factory into the app; start() shows the window and spins the
 * event loop until the shell state reports ready. Two tests then click through the pages and check
 * which page is shown and that the replaced one is destroyed. The derived fixture adds key input,
 * focus tracking and stored orders, and its single test is one long sequence in which each section
 * relies on the focus, selection and stored rows the previous one left behind. Data that the pages
 * must find is written before start().
 */
#include "ui/app/app_shell.h"
#include "ui/app/lumora_app.h"
#include "ui/app/navigation_index.h"
#include "ui/app/navigation_pane.h"
#include "ui/app/service_container.h"
#include "ui/app/service_startup.h"
#include "ui/app/shell_pages.h"
#include "ui/app/shell_state.h"
#include "foundation/log/log_service.h"
#include "workflow/settings_service.h"
#include "workflow/temp_service.h"
#include "ui/features/admin/log_viewer_screen.h"
#include "ui/features/home/home_screen.h"
#include "ui/features/home/section_card.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/toggle_switch.h"
#include "store/database/app_database.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"
#include "ui/features/systems/system_card.h"
#include "ui/features/orders/order_list_view.h"
#include "ui/features/orders/patients_list_model.h"
#include "ui/features/orders/patients_list_screen.h"
#include "ui/features/systems/systems_screen.h"
#include "ui/features/settings/settings_screen.h"
#include "support/quiet_platform.h"
#include "support/task_runner.h"

#include <QLineEdit>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

/// The whole application as `main` composes it, on a throwaway data directory.
class ApplicationWalkTest : public ::testing::Test
{
protected:
    // The container and the other members already exist when this runs, as they are initialised
    // with the fixture object. The log and temp services are reset through static calls, so state
    // from an earlier test in the same process is cleared here.
    void SetUp() override
    {
        ASSERT_TRUE(m_dataDir.isValid());
        TempService::resetForTesting();
        LogService::resetForTesting();
        // An empty writer drops what the log would print to the console during the run.
        LogService::setConsoleWriterForTesting([](const QString &) {});
        // Saved through the container here, ahead of start(), so that the port setting is already
        // stored when the startup steps run.
        PartialSetting setting;
        setting.apiPort = 0;
        testing_support::runTask(m_container->settingsService().save(setting));
    }

    // The app goes first: its callbacks capture this fixture and reach the startup, the page
    // factory and the container. The static services are reset last, once nothing built on them is
    // left.
    void TearDown() override
    {
        m_app.reset();
        m_container.reset();
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    void start()
    {
        // The callbacks are the seams to the fixture: log and services start from its members,
        // opening the help only raises a counter, and each page is built by m_pages on request.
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
        // qWaitFor keeps processing events while it polls, so startup work that depends on the
        // event loop can finish. It gives up after 20 seconds.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_app->state()->isReady(); }, 20000));
    }

    // Valid only after start(), because m_app is null until then.
    AppShell &shell() { return *m_app->shell(); }

    // Declaration order matters from here on: the layout takes its path from this directory, the
    // container is built from the layout, and the startup and the pages are given the container.
    // Moving one above its source would read an uninitialised member. Being first, the directory
    // is also destroyed last.
    QTemporaryDir m_dataDir;
    DataLayout m_layout{m_dataDir.path() + QStringLiteral("/Velmora")};
    std::unique_ptr<ServiceContainer> m_container =
        std::make_unique<ServiceContainer>(m_layout, m_layout.root() + QStringLiteral("/vdds_mmi.ini"));
    testing_support::OfflineUpdater m_updater;
    // The feed URL is on the loopback address, so a request to it would not leave the machine.
    ServiceStartup m_startup{*m_container, m_updater, QUrl(QStringLiteral("http://127.0.0.1:9/feed.json"))};
    testing_support::NoFolderOpener m_folders;
    testing_support::NoFilePicker m_picker;
    testing_support::NoUrlOpener m_urls;
    ShellPages m_pages{*m_container, m_folders, SettingsPlatform{m_updater, m_picker, m_urls},
                       ProductInfo{QStringLiteral("1.0.0"), QUrl(), QUrl()}};
    std::unique_ptr<LumoraApp> m_app;
    // Counts calls of the help callback, so a test can tell exactly one opening from none or
    // several.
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
    // Home stands last because it is the page shown after start(). Each step therefore leads to a
    // page of another type than the one before, which the deletion check in the loop depends on.
    const struct
    {
        int entry;
        std::function<bool(QWidget *)> expected;
    } walk[] = {
        {AppShell::Orders, isOrders}, {AppShell::Systems, isSystems}, {AppShell::Log, isLog},
        {AppShell::Settings, isSettings}, {AppShell::Home, isHome},
    };
    for (const auto &step : walk) {
        // A QPointer turns null when its widget is destroyed, so it can be tested safely after the
        // page change.
        QPointer<QWidget> previous = shell().currentPage();
        shell().navigationPane()->entryButton(step.entry)->click();
        QWidget *page = shell().currentPage();
        ASSERT_NE(page, nullptr) << step.entry;
        EXPECT_TRUE(step.expected(page)) << step.entry;
        EXPECT_EQ(page->accessibleName(), AppShell::entryLabel(step.entry));
        // A page added to a shown window appears on the next turn of the event loop.
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->isVisible(); }, 5000)) << step.entry;
        // Objects released with deleteLater() live on until their DeferredDelete event is handled.
        // Sending those events now makes the check below independent of when the event loop would
        // get to them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(previous.isNull()) << step.entry;
    }

    // The walk ended on Home. The documentation entry must leave this very widget in place, not
    // replace it with a new page of the same type.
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
    // Going back builds a new home page, so the earlier pointer must not be used again and the
    // cards are fetched from the new one.
    home = qobject_cast<HomeScreen *>(shell().currentPage());
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->systemsCard(), Qt::LeftButton);
    EXPECT_NE(qobject_cast<SystemsScreen *>(shell().currentPage()), nullptr);
    // The page was opened from a card, not from the pane, so this shows that the pane follows the
    // navigation index as well.
    EXPECT_TRUE(shell().navigationPane()->entryButton(AppShell::Systems)->isChecked());
}

/// The whole window driven by key events alone, as staff without a mouse would: every page
/// is reached with its shortcut, Tab goes through the controls in reading order and each
/// action of a page is pressed with Enter or Space.
class KeyboardWalkTest : public ApplicationWalkTest
{
protected:
    // The key goes to the window, not to a chosen widget, so the current focus decides who
    // receives it. Callers must therefore have the focus settled before they press.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(shell().windowHandle(), static_cast<Qt::Key>(key), modifiers);
    }

    static QWidget *focused() { return QApplication::focusWidget(); }

    /// Presses Tab (or Shift+Tab) until `target` has the focus, noting every control passed.
    bool tabTo(const QWidget *target, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Holds only the latest walk. The target itself is the last entry when it is reached, and
        // the list stays empty when the target had the focus from the start.
        m_passed.clear();
        // The limit of 40 presses ends the walk when the target is not in the tab chain; the
        // function then returns false.
        for (int step = 0; step < 40 && focused() != target; ++step) {
            press(Qt::Key_Tab, modifiers);
            m_passed.append(focused());
        }
        return focused() == target;
    }

    template <typename Page>
    Page *pageAfter(int key)
    {
        // Presses Ctrl with the given key and returns the new page once the focus is on it or
        // inside it. The result is null both when another type of page is shown and when the focus
        // does not arrive within 5 seconds.
        press(key, Qt::ControlModifier);
        auto *page = qobject_cast<Page *>(shell().currentPage());
        if (!page || !QTest::qWaitFor([page] { return page == focused() || page->isAncestorOf(focused()); }, 5000))
            return nullptr;
        return page;
    }

    // Stores one system and three orders that refer to it by the same bvs value, written straight
    // to the database.
    void addOrders()
    {
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-sidexis");
        system.bvs = QStringLiteral("SIDEXIS");
        system.name = QStringLiteral("Sidexis");
        system.bvsInterface = QStringLiteral("SLIDA");
        // The path lies in the temporary directory, so a file written there disappears with it.
        system.patdatimport = m_dataDir.filePath(QStringLiteral("sidexis-inbox.dat"));
        testing_support::runTask(m_container->database().systemDao().upsert(system));
        const QStringList names{QStringLiteral("Hofmann"), QStringLiteral("Berg"), QStringLiteral("Stein")};
        for (int i = 0; i < names.size(); ++i) {
            PartialPatient order;
            order.pkUuid = QStringLiteral("order-%1").arg(i);
            // Sent once and waiting for the images: "Senden an BVS" can send them again.
            order.state = QStringLiteral("MMOINFEXPORT");
            order.bvs = system.bvs;
            order.patid = QStringLiteral("P-%1").arg(i);
            order.lastname = names.at(i);
            order.firstname = QStringLiteral("Elias");
            // Recent, or the clean-up would take them.
            order.createdAt = QDateTime::currentDateTime().addSecs(-60 + i);
            testing_support::runTask(m_container->database().patientDao().insertPatient(order));
        }
    }

    // Asks the database for each of the three fixed ids rather than the list model, so it shows
    // what is really stored even if the view has not been refreshed.
    int storedOrders()
    {
        int stored = 0;
        for (int i = 0; i < 3; ++i) {
            if (testing_support::runTask(m_container->database().patientDao().getByUuid(QStringLiteral("order-%1").arg(i))))
                ++stored;
        }
        return stored;
    }

    QList<QWidget *> m_passed;
};

TEST_F(KeyboardWalkTest, EveryPageAndEachOfItsActionsIsReachedWithTheKeyboardAlone)
{
    addOrders();
    start();
    shell().activateWindow();
    // focusWidget() returns null while no widget of the application has the keyboard focus, so
    // every focus check below needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));

    // Orders: the header's controls first (the search, then the filter), then the tool row,
    // then the list.
    auto *orders = pageAfter<PatientsListScreen>(Qt::Key_2);
    ASSERT_NE(orders, nullptr);
    // The rows arrive after the page is shown. The walk waits for all three, since the steps below
    // act on cards in the list.
    ASSERT_TRUE(QTest::qWaitFor([orders] { return orders->model()->rowCount() == 3; }, 5000));
    EXPECT_EQ(focused(), static_cast<QWidget *>(orders->searchField()));
    ASSERT_TRUE(tabTo(orders->listView()));
    // Three presses from the search field: filter, switch, list. Nothing is selected yet, and
    // neither the send nor the delete button is among the stops; the walk back further down, with
    // two orders selected, does pass the delete button.
    EXPECT_EQ(m_passed, QList<QWidget *>({static_cast<QWidget *>(orders->filterBox()), orders->showHiddenSwitch(),
                                          orders->listView()}));

    // Space selects the card in view; Entf asks, and neither Enter nor Esc deletes.
    press(Qt::Key_Space);
    ASSERT_EQ(orders->selection().ids().size(), 1);
    for (const int answer : {Qt::Key_Return, Qt::Key_Escape}) {
        // Created before the key press so that a signal emitted during the press is also recorded.
        QSignalSpy ended(orders, &PatientsListScreen::runFinished);
        press(Qt::Key_Delete);
        ConfirmDialog *question = orders->openDialog();
        ASSERT_NE(question, nullptr);
        // Enter acts on the focused button, so the answer may be pressed only after the cancel
        // button has the focus.
        ASSERT_TRUE(QTest::qWaitFor([question] { return question->cancelButton()->hasFocus(); }, 5000));
        EXPECT_TRUE(question->message().startsWith(QStringLiteral("Auftrag von ")));
        press(answer);
        // wait() only reacts to a new emission and would time out if the signal had already come,
        // hence the check of the count first. The same pattern is used for the other spies below.
        ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));
        EXPECT_EQ(storedOrders(), 3);
        EXPECT_EQ(orders->selection().ids().size(), 1);
        // Back on the list, where the question was asked from.
        EXPECT_EQ(focused(), orders->listView());
    }
    {
        QSignalSpy ended(orders, &PatientsListScreen::runFinished);
        press(Qt::Key_Delete);
        ConfirmDialog *question = orders->openDialog();
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([question] { return question->cancelButton()->hasFocus(); }, 5000));
        // One Tab leads from the cancel button to the confirm button, so deleting takes a
        // deliberate move first.
        press(Qt::Key_Tab);
        ASSERT_EQ(focused(), question->confirmButton());
        press(Qt::Key_Space);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(10000));
        EXPECT_EQ(storedOrders(), 2);
        EXPECT_TRUE(QTest::qWaitFor([orders] { return orders->model()->rowCount() == 2; }, 5000));
    }

    // Strg+A selects the whole list; back along the tool row to "Senden an BVS", pressed with Enter.
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(orders->selection().ids().size(), 2);
    ASSERT_TRUE(tabTo(orders->sendButton(), Qt::ShiftModifier));
    EXPECT_TRUE(m_passed.contains(orders->deleteButton()));
    {
        QSignalSpy ended(orders, &PatientsListScreen::runFinished);
        press(Qt::Key_Return);
        ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
        EXPECT_TRUE(orders->selection().isEmpty());
    }

    // Strg+F goes to the search; F5 reads the page again.
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(focused(), static_cast<QWidget *>(orders->searchField()));
    // F5 replaces this page with a new one of the same type, so the raw orders pointer is dangling
    // after the deferred deletion below and must not be used from there on.
    QPointer<QWidget> ordersBefore = orders;
    press(Qt::Key_F5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ordersBefore.isNull());
    ASSERT_NE(qobject_cast<PatientsListScreen *>(shell().currentPage()), nullptr);

    // Systems: the card's switch takes Space.
    auto *systems = pageAfter<SystemsScreen>(Qt::Key_3);
    ASSERT_NE(systems, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([systems] { return systems->cards().size() == 1; }, 5000));
    ToggleSwitch *visible = systems->cards().first()->toggle();
    ASSERT_TRUE(tabTo(visible));
    // Read before the press, so the check works whichever state the switch starts in.
    const bool wasOn = visible->isChecked();
    press(Qt::Key_Space);
    // The stored value comes back and moves the switch.
    EXPECT_TRUE(QTest::qWaitFor(
        [systems, wasOn] { return systems->cards().size() == 1 && systems->cards().first()->toggle()->isChecked() != wasOn; },
        5000));

    // Log: "Aktualisieren" with Enter, and F5 reads the same page again.
    auto *log = pageAfter<LogViewerScreen>(Qt::Key_5);
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([log] { return !log->isLoading(); }, 5000));
    ASSERT_TRUE(tabTo(log->refreshButton()));
    EXPECT_EQ(log->refreshButton()->toolTip(), QStringLiteral("Aktualisieren (F5)"));
    // Here F5 keeps the page object, unlike on the orders page. The first round ends with the
    // focus back on the button, which is where the second one starts.
    for (const int key : {Qt::Key_Return, Qt::Key_F5}) {
        QSignalSpy loaded(log, &LogViewerScreen::loaded);
        press(key);
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000)) << key;
        EXPECT_EQ(shell().currentPage(), log);
        // The busy button has the focus again once the file is read.
        EXPECT_EQ(focused(), log->refreshButton());
    }

    // Konfiguration: "Speichern" and "Abbrechen" with Enter; the focus stays on the pressed one.
    auto *settings = pageAfter<SettingsScreen>(Qt::Key_6);
    ASSERT_NE(settings, nullptr);
    // Tabbing starts only when the stored settings are loaded and no save is running.
    ASSERT_TRUE(QTest::qWaitFor([settings] { return settings->isLoaded() && !settings->isSaving(); }, 5000));
    ASSERT_TRUE(tabTo(settings->saveButton()));
    {
        QSignalSpy saved(settings, &SettingsScreen::saved);
        press(Qt::Key_Return);
        ASSERT_TRUE(saved.count() > 0 || saved.wait(10000));
        EXPECT_EQ(focused(), settings->saveButton());
    }
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), settings->cancelButton());
    {
        // Cancelling makes the page load again, so its end is seen through the loaded signal
        // rather than saved.
        QSignalSpy loaded(settings, &SettingsScreen::loaded);
        press(Qt::Key_Return);
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
        EXPECT_EQ(focused(), settings->cancelButton());
    }

    // Übersicht: the orders card opens the orders page.
    auto *home = pageAfter<HomeScreen>(Qt::Key_1);
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(tabTo(home->ordersCard()));
    press(Qt::Key_Return);
    EXPECT_EQ(m_container->navigationIndex().value(), AppShell::Orders);

    // Dokumentation opens the help page and keeps the page on screen.
    QWidget *before = shell().currentPage();
    press(Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(m_helpOpened, 1);
    EXPECT_EQ(shell().currentPage(), before);
}

} // namespace
