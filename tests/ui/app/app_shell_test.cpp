/*
 * Drives the main window through LumoraApp with start-up steps that the tests supply: coroutines
 * that succeed, fail or wait. The first tests follow the start from the splash to the ready
 * window; those on ReadyShellTest begin after it and act through clicks, keys, the shell state or
 * the navigation index. The navigation index and the shell state are shared with the window, so a
 * test changes them and looks at the pages and bars, or does the reverse. Pages and bars are
 * deleted later through the event loop, so the tests deliver those deletions themselves before
 * checking for them.
 */
#include "ui/app/app_shell.h"
#include "ui/app/lumora_app.h"
#include "ui/app/navigation_index.h"
#include "ui/app/navigation_pane.h"
#include "ui/app/shell_state.h"
#include "ui/app/splash_view.h"
#include "ui/app/window_fit.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/info_bar.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

/// Holds the service step open until the test releases it.
class Gate : public QObject
{
    Q_OBJECT

public:
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

// A start-up step that ends at once; used for the first step and, where a test is not about
// starting, for the service step too.
QCoro::Task<Result<void>> succeed()
{
    co_return Ok();
}

QCoro::Task<Result<void>> failLocked()
{
    co_return Err(AppError(QStringLiteral("database is locked")));
}

// Counts its calls through the pointer, so the counter has to outlive the task. The failure it
// returns is one a caller can recognise by its text.
QCoro::Task<Result<void>> failCounted(int *calls)
{
    ++*calls;
    co_return Err(AppError(QStringLiteral("Port 3000 belegt")));
}

// Waits for the next emission of the signal; one sent before this point is lost. A test therefore
// opens the gate only after the event loop has brought the start-up here.
QCoro::Task<Result<void>> waitFor(Gate *gate)
{
    co_await qCoro(gate, &Gate::opened);
    co_return Ok();
}

/// 1024 × 640 where the window's screen holds it with the frame, else the screen's free area.
QSize fittedSize(const QWidget &window)
{
    // The difference between frame and client area is what the window system adds on each side.
    // With the frame at x = 100 and the client area at x = 108, the left margin is 8. Computing
    // the size from the real screen lets the tests run on a small one.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return WindowFit::clamp(QSize(1024, 640), window.screen()->availableGeometry(),
                            QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                     frame.right() - client.right(), frame.bottom() - client.bottom()));
}

// Looks for a visible label with exactly this text. Visibility counts because a label of a hidden
// view may still exist as a child of the window.
bool showsText(const QWidget &root, const QString &text)
{
    const QList<QLabel *> labels = root.findChildren<QLabel *>();
    return std::any_of(labels.cbegin(), labels.cend(),
                       [&text](const QLabel *label) { return label->isVisible() && label->text() == text; });
}

TEST(AppShellTest, ShowsOnlyTheSplashUntilStartupCompletes)
{
    // Gate and navigation are declared before the app and so are destroyed after it; the app holds
    // on to both while it runs.
    Gate gate;
    NavigationIndex navigation;
    LumoraApp app({succeed, [&gate](ShellState *) { return waitFor(&gate); }}, navigation);
    app.show();
    AppShell &shell = *app.shell();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));

    // The service step is entered only after the first turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.isShowingSplash());
    EXPECT_TRUE(showsText(shell, QStringLiteral("Velmora wird gestartet…")));
    EXPECT_FALSE(app.state()->isReady());

    gate.open();
    // Runs the event loop until the released step has completed the start-up, for at most five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000));
    EXPECT_FALSE(shell.isShowingSplash());
    EXPECT_FALSE(showsText(shell, QStringLiteral("Velmora wird gestartet…")));
}

// The service step fails on its first call and succeeds from the second on, so the same app goes
// through failure, retry and opening.
TEST(AppShellTest, AFailedStartupSaysWhyOnTheSplashAndARetryThatSucceedsOpensTheWindow)
{
    int serviceRuns = 0;
    NavigationIndex navigation;
    LumoraApp app({succeed,
                   [&serviceRuns](ShellState *) {
                       ++serviceRuns;
                       return serviceRuns == 1 ? failLocked() : succeed();
                   }},
                  navigation);
    app.show();
    // failLocked() returns without waiting for anything, so once the run is counted the splash can
    // be checked for the failure.
    ASSERT_TRUE(QTest::qWaitFor([&serviceRuns] { return serviceRuns == 1; }, 5000));
    AppShell &shell = *app.shell();
    EXPECT_TRUE(shell.isShowingSplash());
    EXPECT_FALSE(showsText(shell, QStringLiteral("Velmora wird gestartet…")));
    EXPECT_TRUE(showsText(shell, QStringLiteral("Velmora konnte nicht starten")));
    // The known error text is put into a German sentence for the user, while the original
    // "database is locked" stays readable as well.
    EXPECT_TRUE(showsText(shell, QStringLiteral("Die Auftragsdatenbank wird von einem anderen Programm verwendet.")));
    EXPECT_TRUE(showsText(shell, QStringLiteral("database is locked")));

    shell.splashView()->retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000));
    // Exactly two: the click on retry has run the service step once more, not several times.
    EXPECT_EQ(serviceRuns, 2);
    EXPECT_FALSE(shell.isShowingSplash());
    EXPECT_FALSE(showsText(shell, QStringLiteral("Velmora konnte nicht starten")));
    ASSERT_NE(shell.currentPage(), nullptr);
    EXPECT_EQ(shell.currentPage()->accessibleName(), QStringLiteral("Übersicht"));
}

// The window has to be there, minimised and with its title and minimum size, so that the user can
// reach it from the task bar; bringToFront() then restores it.
TEST(AppShellTest, ABackgroundStartWithoutATrayOpensTheWindowMinimised)
{
    NavigationIndex navigation;
    LumoraApp app({succeed, [](ShellState *) { return succeed(); }}, navigation);
    app.showMinimized();
    AppShell &window = *app.shell();
    EXPECT_TRUE(window.isMinimized());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(window.minimumSize(), fittedSize(window));

    app.bringToFront();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    // The start-up is allowed to finish before the local objects go out of scope.
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000));
}

TEST(AppShellTest, WindowOpensCentredAtItsMinimumSize)
{
    Gate gate;
    NavigationIndex navigation;
    LumoraApp app({succeed, [&gate](ShellState *) { return waitFor(&gate); }}, navigation);
    app.show();
    AppShell &window = *app.shell();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    // The opening size and the minimum size are the same, so the window can grow but not shrink.
    const QSize fitted = fittedSize(window);
    EXPECT_EQ(window.size(), fitted);
    EXPECT_EQ(window.minimumSize(), fitted);
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.frameGeometry())) << available.width() << " x " << available.height();
    // The platform may nudge the frame by a pixel or two (frame margins, rounding).
    const QPoint offCentre = window.frameGeometry().center() - available.center();
    EXPECT_LE(std::abs(offCentre.x()), 2);
    EXPECT_LE(std::abs(offCentre.y()), 2);

    // On a screen that holds the full size this asks for 824 × 540; the window must stay at 1024 ×
    // 640.
    window.resize(fitted.width() - 200, fitted.height() - 100);
    EXPECT_EQ(window.size(), fitted);

    // Let the start-up finish so no suspended step outlives the test.
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000));
}

/// A shell whose start-up has completed, with a recorded help opener.
class ReadyShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app.show();
        // Waits for readiness and not just for the window, so no test of this fixture meets the
        // splash.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_app.state()->isReady(); }, 5000));
    }

    AppShell &shell() { return *m_app.shell(); }
    ShellState &state() { return *m_app.state(); }

    // The titles in the order of the bars from top to bottom, so one comparison checks number,
    // order and wording.
    QStringList barTitles()
    {
        QStringList titles;
        for (const InfoBar *bar : shell().infoBars())
            titles.append(bar->title());
        return titles;
    }

    // Clicks the entry as a user would, so the way from the button to the navigation index is part
    // of the test.
    void pick(int index) { shell().navigationPane()->entryButton(index)->click(); }

    // The index and the counter stand before m_app, because the app takes the one and its help
    // callback changes the other; members are built in this order and destroyed in reverse.
    NavigationIndex m_navigation;
    int m_helpOpened = 0;
    LumoraApp m_app{{succeed, [](ShellState *) { return succeed(); }}, m_navigation, [this] { ++m_helpOpened; }};
};

TEST_F(ReadyShellTest, OpensOnTheOverviewWithoutBars)
{
    EXPECT_FALSE(shell().isShowingSplash());
    EXPECT_TRUE(shell().infoBars().isEmpty());
    ASSERT_NE(shell().currentPage(), nullptr);
    EXPECT_EQ(shell().currentPage()->accessibleName(), QStringLiteral("Übersicht"));
    EXPECT_TRUE(shell().navigationPane()->entryButton(AppShell::Home)->isChecked());
}

// The two bars differ in kind: the API error has no close button and stays, while the banner can
// be dismissed. Closing the banner must also clear it in the shell state, not merely hide the bar.
TEST_F(ReadyShellTest, ShowsTheApiErrorAboveTheBannerAndClosesOnlyTheBanner)
{
    state().setApiStartError(QStringLiteral("Port bereits belegt"));
    state().setBanner({QStringLiteral("Anna Alt: MMOEXPORT timeout"), BannerSeverity::error});
    EXPECT_EQ(barTitles(), QStringList({QStringLiteral("REST-API nicht verfügbar"), QStringLiteral("Verarbeitungsfehler")}));
    const QList<InfoBar *> bars = shell().infoBars();
    EXPECT_EQ(bars.at(0)->closeButton(), nullptr);
    EXPECT_EQ(bars.at(0)->text(), QStringLiteral("Port bereits belegt"));
    ASSERT_NE(bars.at(1)->closeButton(), nullptr);
    EXPECT_EQ(bars.at(1)->text(), QStringLiteral("Anna Alt: MMOEXPORT timeout"));

    // A QPointer, because the bar is deleted as a result of its own button's click; it turns null
    // when that happens.
    QPointer<InfoBar> closed = bars.at(1);
    closed->closeButton()->click();
    EXPECT_EQ(barTitles(), QStringList({QStringLiteral("REST-API nicht verfügbar")}));
    EXPECT_FALSE(state().banner().has_value());
    // processEvents() leaves deferred deletions alone, so they are delivered explicitly here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
}

// The last value of the banner is the raw error text. It goes into the bar's detail, and the
// readable message remains the bar's main text.
TEST_F(ReadyShellTest, ABannersStoredTextStandsUnderItsMessage)
{
    state().setBanner({QStringLiteral("Anna Alt: Das Röntgenprogramm hat nicht geantwortet."), BannerSeverity::error,
                       BannerSource::processing, QStringLiteral("a"), QStringLiteral("Exception: [STAGE4_TIMEOUT] x")});
    ASSERT_EQ(shell().infoBars().size(), 1);
    EXPECT_EQ(shell().infoBars().first()->text(), QStringLiteral("Anna Alt: Das Röntgenprogramm hat nicht geantwortet."));
    EXPECT_EQ(shell().infoBars().first()->detail(), QStringLiteral("Exception: [STAGE4_TIMEOUT] x"));
}

// Replacing one bar by another of the same kind could briefly show none or two, and the page below
// would jump. The test therefore compares each position along the way.
TEST_F(ReadyShellTest, AReplacedBannerDoesNotMoveThePage)
{
    state().setBanner({QStringLiteral("Anna Alt: MMOEXPORT timeout"), BannerSeverity::error});
    QCoreApplication::processEvents();
    QWidget *page = shell().currentPage();
    ASSERT_NE(page, nullptr);
    // Measured in the window's coordinates, so a shift of a parent between page and window counts
    // as well.
    const QPoint before = page->mapTo(&shell(), QPoint(0, 0));
    QList<QPoint> seen;
    // Every layout pass in between is recorded, not only the last.
    struct Watch : QObject
    {
        QWidget *page;
        QWidget *shell;
        QList<QPoint> *seen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
                seen->append(page->mapTo(shell, QPoint(0, 0)));
            // False lets the event through to the page; the filter only watches.
            return false;
        }
    } watch;
    watch.page = page;
    watch.shell = &shell();
    watch.seen = &seen;
    page->installEventFilter(&watch);

    state().setBanner({QStringLiteral("Bernd Bau: MMOEXPORT timeout"), BannerSeverity::error});
    // The old bar goes away here, while the filter is still installed, so a layout change caused
    // by its removal would be recorded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    page->removeEventFilter(&watch);
    EXPECT_EQ(page->mapTo(&shell(), QPoint(0, 0)), before);
    // An empty list passes: then the page was neither moved nor resized at all.
    for (const QPoint &position : seen)
        EXPECT_EQ(position, before);
    EXPECT_EQ(shell().infoBars().size(), 1);
}

// The shell state holds one banner, and a new one takes the place of the old. The title comes from
// the severity: a warning reads Dienst-Warnung, an error Verarbeitungsfehler.
TEST_F(ReadyShellTest, OnlyTheNewestEventIsShownWithTheTitleOfItsSeverity)
{
    state().setBanner({QStringLiteral("SIDEXIS Ausgangspostfach nicht erreichbar"), BannerSeverity::warning});
    state().setBanner({QStringLiteral("Hintergrundservice wurde automatisch neu gestartet."), BannerSeverity::warning});
    ASSERT_EQ(barTitles(), QStringList({QStringLiteral("Dienst-Warnung")}));
    EXPECT_EQ(shell().infoBars().first()->text(), QStringLiteral("Hintergrundservice wurde automatisch neu gestartet."));

    state().setBanner({QStringLiteral("Anna Alt: Fehler"), BannerSeverity::error});
    EXPECT_EQ(barTitles(), QStringList({QStringLiteral("Verarbeitungsfehler")}));
}

// A bar that is rebuilt loses the text the user has just marked for copying, so it may be replaced
// only when message or severity changes. The cases run one after the other on the same window, and
// what they set in the state carries over.
TEST_F(ReadyShellTest, AnEqualBannerKeepsItsBarAndTheSelectionInIt)
{
    const Banner banner{QStringLiteral("Anna Alt: MMOEXPORT timeout"), BannerSeverity::error};
    struct Case
    {
        const char *name;
        std::function<void(ShellState &)> change;
        bool keepsBar;
    };
    const Case cases[] = {
        {"the same banner again", [&banner](ShellState &shell) { shell.setBanner(banner); }, true},
        {"the API error above it", [](ShellState &shell) { shell.setApiStartError(QStringLiteral("Port belegt")); },
         true},
        {"another message",
         [](ShellState &shell) { shell.setBanner({QStringLiteral("Bernd Bau: Fehler"), BannerSeverity::error}); },
         false},
        {"the same message as a warning",
         [&banner](ShellState &shell) { shell.setBanner({banner.message, BannerSeverity::warning}); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the starting banner back, since the case before may have replaced it.
        state().setBanner(banner);
        QCoreApplication::processEvents();
        // The banner is the last bar, with or without the API error above it.
        QPointer<InfoBar> bar = shell().infoBars().last();
        ASSERT_EQ(bar->text(), banner.message);
        ASSERT_TRUE(bar->isVisible());
        // The bar has several labels; the one with the message is the one whose selection is
        // tested.
        QLabel *text = nullptr;
        for (QLabel *label : bar->findChildren<QLabel *>()) {
            if (label->text() == banner.message)
                text = label;
        }
        ASSERT_NE(text, nullptr);
        // Eight characters from the start are "Anna Alt".
        text->setSelection(0, 8);
        ASSERT_EQ(text->selectedText(), QStringLiteral("Anna Alt"));

        c.change(state());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.keepsBar) {
            ASSERT_FALSE(bar.isNull());
            EXPECT_EQ(shell().infoBars().last(), bar.data());
            EXPECT_TRUE(bar->isVisible());
            // The label may be touched only in this branch; when the bar is gone, the pointer to
            // its label is no longer valid.
            EXPECT_EQ(text->selectedText(), QStringLiteral("Anna Alt"));
        } else {
            EXPECT_TRUE(bar.isNull());
        }
        // The API error set by the second case is not taken back, so from then on two bars are
        // expected instead of one.
        EXPECT_EQ(shell().infoBars().size(), state().apiStartError() ? 2 : 1);
    }
    EXPECT_EQ(barTitles(),
              QStringList({QStringLiteral("REST-API nicht verfügbar"), QStringLiteral("Dienst-Warnung")}));
}

// Only the current page exists. Going to another entry builds that page and deletes the one left,
// so nothing a page holds in itself survives the change.
TEST_F(ReadyShellTest, EachEntryBuildsItsPageAndTheLeftPageIsDeleted)
{
    // Home comes last because the window starts there and each pick has to change the page.
    // Documentation is left out, as it does not lead to a page.
    for (const int index : {AppShell::Orders, AppShell::Systems, AppShell::Log, AppShell::Settings, AppShell::Home}) {
        QPointer<QWidget> previous = shell().currentPage();
        pick(index);
        EXPECT_EQ(m_navigation.value(), index);
        ASSERT_NE(shell().currentPage(), nullptr);
        EXPECT_EQ(shell().currentPage()->accessibleName(), AppShell::entryLabel(index));
        EXPECT_TRUE(shell().navigationPane()->entryButton(index)->isChecked());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(previous.isNull()) << index;
    }
}

// Documentation is an action among the entries: it calls the help opener, and index, page and
// checked entry stay where they were.
TEST_F(ReadyShellTest, DocumentationOpensTheHelpAndKeepsThePage)
{
    pick(AppShell::Systems);
    QPointer<QWidget> page = shell().currentPage();
    pick(AppShell::Documentation);
    EXPECT_EQ(m_helpOpened, 1);
    EXPECT_EQ(m_navigation.value(), AppShell::Systems);
    EXPECT_EQ(shell().currentPage(), page.data());
    EXPECT_TRUE(shell().navigationPane()->entryButton(AppShell::Systems)->isChecked());
    EXPECT_FALSE(shell().navigationPane()->entryButton(AppShell::Documentation)->isChecked());
}

// The navigation index is the one source of the current page: setting it from outside moves page
// and checked entry without a click.
TEST_F(ReadyShellTest, AnotherScreenSettingTheIndexSwitchesThePage)
{
    m_navigation.setValue(AppShell::Orders);
    EXPECT_EQ(shell().currentPage()->accessibleName(), QStringLiteral("Aufträge"));
    EXPECT_TRUE(shell().navigationPane()->entryButton(AppShell::Orders)->isChecked());
}

TEST_F(ReadyShellTest, TheMenuButtonShowsAndHidesTheLabels)
{
    NavigationPane &pane = *shell().navigationPane();
    EXPECT_EQ(pane.menuButton()->size(), QSize(50, 40));
    EXPECT_EQ(pane.width(), NavigationPane::CompactWidth);
    EXPECT_EQ(pane.entryButton(AppShell::Home)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    pane.menuButton()->click();
    EXPECT_EQ(pane.width(), NavigationPane::ExpandedWidth);
    EXPECT_EQ(pane.entryButton(AppShell::Home)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The loop runs over the index values from Home to Settings, so Documentation is checked along
    // with the pages.
    for (int index = AppShell::Home; index <= AppShell::Settings; ++index)
        EXPECT_EQ(pane.entryButton(index)->accessibleName(), AppShell::entryLabel(index));
    pane.menuButton()->click();
    EXPECT_EQ(pane.width(), NavigationPane::CompactWidth);
}

// Arrow keys move only the focus, here from Home to Orders to Systems and back to Orders; the page
// changes when Enter is pressed.
TEST_F(ReadyShellTest, ArrowKeysMoveBetweenEntriesAndEnterPicks)
{
    NavigationPane &pane = *shell().navigationPane();
    // A widget reports focus only while its window is the active one.
    QApplication::setActiveWindow(&shell());
    pane.entryButton(AppShell::Home)->setFocus();
    QTest::keyClick(pane.entryButton(AppShell::Home), Qt::Key_Down);
    EXPECT_TRUE(pane.entryButton(AppShell::Orders)->hasFocus());
    QTest::keyClick(pane.entryButton(AppShell::Orders), Qt::Key_Down);
    QTest::keyClick(pane.entryButton(AppShell::Systems), Qt::Key_Up);
    ASSERT_TRUE(pane.entryButton(AppShell::Orders)->hasFocus());
    QTest::keyClick(pane.entryButton(AppShell::Orders), Qt::Key_Return);
    EXPECT_EQ(m_navigation.value(), AppShell::Orders);
    EXPECT_EQ(shell().currentPage()->accessibleName(), QStringLiteral("Aufträge"));
}

TEST_F(ReadyShellTest, StrgAndANumberPicksTheEntriesInTheirOrderAndTheirToolTipsSaySo)
{
    shell().activateWindow();
    // The shortcuts need the active window, so the test waits until the platform has made it so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
    shell().navigationPane()->entryButton(AppShell::Home)->setFocus();
    const struct
    {
        Qt::Key key;
        // The page expected after the key press, not the entry the key belongs to; for Strg+4 the
        // two differ.
        int entry;
        const char *toolTip;
    } cases[] = {
        {Qt::Key_2, AppShell::Orders, "Aufträge (Strg+2)"},
        {Qt::Key_3, AppShell::Systems, "Systeme (Strg+3)"},
        {Qt::Key_5, AppShell::Log, "Log (Strg+5)"},
        {Qt::Key_6, AppShell::Settings, "Konfiguration (Strg+6)"},
        {Qt::Key_1, AppShell::Home, "Übersicht (Strg+1)"},
        // Opens the help page and leaves the page on screen.
        {Qt::Key_4, AppShell::Home, "Dokumentation (Strg+4)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toolTip);
        // Sent to the window and not to a particular widget, so it does not matter to the test
        // which one has the focus.
        QTest::keyClick(shell().windowHandle(), c.key, Qt::ControlModifier);
        EXPECT_EQ(m_navigation.value(), c.entry);
        EXPECT_EQ(shell().currentPage()->accessibleName(), AppShell::entryLabel(c.entry));
        // The digit keys have consecutive codes, so Strg+4 gives position 3, the Documentation
        // entry.
        const int position = c.key - Qt::Key_1;
        EXPECT_EQ(shell().navigationPane()->entryButton(position)->toolTip(), QString::fromUtf8(c.toolTip));
        // The name a screen reader says stays the label.
        EXPECT_EQ(shell().navigationPane()->entryButton(position)->accessibleName(), AppShell::entryLabel(position));
    }
    // Of the six shortcuts only Strg+4 opened the help, and it did so once.
    EXPECT_EQ(m_helpOpened, 1);
}

// F5 leaves the navigation index as it is, so the new page does not come from a change of entry.
// The old widget is deleted and one with the same name takes its place.
TEST_F(ReadyShellTest, FFiveBuildsAPageWithoutItsOwnReloadAnew)
{
    shell().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
    QTest::keyClick(shell().windowHandle(), Qt::Key_3, Qt::ControlModifier);
    QPointer<QWidget> before = shell().currentPage();
    ASSERT_NE(before, nullptr);

    QTest::keyClick(shell().windowHandle(), Qt::Key_F5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
    ASSERT_NE(shell().currentPage(), nullptr);
    EXPECT_EQ(shell().currentPage()->accessibleName(), QStringLiteral("Systeme"));
    EXPECT_EQ(m_navigation.value(), AppShell::Systems);
}

// Both shortcuts would delete the current page, which is the parent of the question, and the
// question with it. They must have no effect until it has been answered.
TEST_F(ReadyShellTest, WhileAQuestionIsOpenTheShortcutsRest)
{
    shell().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell()));
    auto *question = new ConfirmDialog(QStringLiteral("Velmora beenden?"), QStringLiteral("Text"),
                                       QStringLiteral("Abbrechen"), QStringLiteral("Beenden"), shell().currentPage(),
                                       ConfirmDialog::DefaultChoice::Cancel);
    question->open();
    ASSERT_TRUE(question->cancelButton()->hasFocus());
    QPointer<QWidget> page = shell().currentPage();
    QTest::keyClick(shell().windowHandle(), Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(shell().windowHandle(), Qt::Key_F5);
    EXPECT_EQ(m_navigation.value(), AppShell::Home);
    EXPECT_EQ(shell().currentPage(), page.data());
    // The question answers Esc itself.
    QTest::keyClick(shell().windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(question->isVisible());
    // Deleted by hand while its parent page still exists; the next shortcut replaces that page.
    // With the question gone, Strg+2 has to work again.
    delete question;

    QTest::keyClick(shell().windowHandle(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(m_navigation.value(), AppShell::Orders);
}

// The page builder given to the app receives the restart operation with each page. The test keeps
// the one for the settings page and calls it as that page would, to see that it reaches the
// operation supplied at the top.
TEST(AppShellPagesTest, EachPageReceivesTheRestartOfTheShellState)
{
    int restarts = 0;
    // Declared before the app, whose page builder writes to it.
    AppShell::RestartOperation settingsRestart;
    NavigationIndex navigation;
    LumoraApp app({succeed, [](ShellState *) { return succeed(); },
                   [&restarts] { return failCounted(&restarts); }},
                  navigation, [] {},
                  [&settingsRestart](int index, AppShell::RestartOperation restart, QWidget *parent) {
                      if (index == AppShell::Settings)
                          settingsRestart = std::move(restart);
                      return AppShell::placeholderPage(index, parent);
                  });
    app.show();
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000));
    navigation.setValue(AppShell::Settings);
    // The page is built while the index is being set, so the operation is already there without
    // another turn of the event loop.
    ASSERT_TRUE(settingsRestart);

    // The restart is made to fail on purpose: the page must get the error itself back, so that it
    // can show why the restart did not work.
    const Result<void> outcome = testing_support::runTask(settingsRestart());
    EXPECT_EQ(restarts, 1);
    ASSERT_TRUE(outcome.isErr());
    EXPECT_EQ(outcome.error().message(), QStringLiteral("Port 3000 belegt"));
}

} // namespace

#include "app_shell_test.moc"
