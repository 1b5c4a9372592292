#include "ui/app/shell_pages.h"

#include "ui/app/app_shell.h"
#include "ui/app/lumora_app.h"
#include "ui/app/navigation_index.h"
#include "ui/app/navigation_pane.h"
#include "ui/app/service_container.h"
#include "ui/app/shell_state.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/page_body.h"
#include "ui/widgets/tab_bar.h"
#include "peers/vdds/vdds_init_service.h"
#include "ui/features/admin/log_viewer_screen.h"
#include "ui/features/orders/patients_list_screen.h"
#include "ui/features/settings/settings_screen.h"
#include "ui/features/systems/systems_screen.h"
#include "support/quiet_platform.h"
#include "support/task_runner.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::NoFilePicker;
using testing_support::NoFolderOpener;
using testing_support::NoUrlOpener;
using testing_support::OfflineUpdater;

QCoro::Task<Result<void>> succeed()
{
    co_return Ok();
}

/// Whether a layout short of room gave a button or an input field less width than it needs, so
/// its label is cut or a neighbour lies over it. (The compact navigation pane clips its labels
/// on purpose; its entries are tool buttons.)
bool squeezed(const QWidget *control)
{
    if (!qobject_cast<const QPushButton *>(control) && !qobject_cast<const QLineEdit *>(control))
        return false;
    const int minimum = control->minimumWidth() > 0 ? control->minimumWidth() : control->minimumSizeHint().width();
    return control->width() < minimum;
}

/// Brings `control` into view in every scroll area around it, innermost first, then tells
/// whether all of it is inside the window: not cut by an edge, a viewport or a part that does
/// not scroll, and not squeezed.
bool scrolledIntoView(QWidget *control, QWidget *window)
{
    if (squeezed(control))
        return false;
    for (QWidget *outer = control->parentWidget(); outer && outer != window; outer = outer->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(outer)) {
            area->ensureWidgetVisible(control, 0, 0);
        }
    }
    for (QWidget *outer = control->parentWidget(); outer; outer = outer->parentWidget()) {
        const QRect inOuter(control->mapTo(outer, QPoint(0, 0)), control->size());
        if (!outer->rect().contains(inOuter))
            return false;
        if (outer == window)
            break;
    }
    return true;
}

/// The controls a person reaches with the mouse or the keyboard on what the window shows now.
QStringList unreachableControls(QWidget *window)
{
    QStringList unreachable;
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (!control->isVisible() || !(control->focusPolicy() & Qt::TabFocus))
            continue;
        if (!scrolledIntoView(control, window)) {
            const auto *button = qobject_cast<QAbstractButton *>(control);
            const QString name = !control->accessibleName().isEmpty() ? control->accessibleName()
                                 : button                             ? button->text()
                                                                      : QString();
            unreachable.append(QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(control->metaObject()->className()), name));
        }
    }
    return unreachable;
}

bool pageLoaded(const AppShell &shell)
{
    const QWidget *page = shell.currentPage();
    if (!page)
        return false;
    const QList<PageBody *> bodies = page->findChildren<PageBody *>();
    return std::none_of(bodies.cbegin(), bodies.cend(), [](const PageBody *body) { return body->isLoading(); });
}

/// The pages of a container, with stand-ins for what the platform gives the window.
struct PagesOfAStore
{
    explicit PagesOfAStore(ServiceContainer &container)
        : pages(container, folders, SettingsPlatform{updater, picker, urls},
                ProductInfo{QStringLiteral("1.0.0"), QUrl(), QUrl()})
    {
    }

    NoFolderOpener folders;
    NoUrlOpener urls;
    NoFilePicker picker;
    OfflineUpdater updater;
    const ShellPages pages;
};

TEST(ShellPagesTest, BuildsTheScreenOfEachEntryThatHasOne)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path()), dataDir.filePath(QStringLiteral("vdds_mmi.ini"))};
    const PagesOfAStore store(container);
    const ShellPages &pages = store.pages;
    QWidget parent;
    for (const int index : {AppShell::Home, AppShell::Orders, AppShell::Systems, AppShell::Log, AppShell::Settings}) {
        std::unique_ptr<QWidget> page(pages.build(index, {}, &parent));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parent(), &parent);
        EXPECT_EQ(page->accessibleName(), AppShell::entryLabel(index));
        EXPECT_EQ(qobject_cast<PatientsListScreen *>(page.get()) != nullptr, index == AppShell::Orders) << index;
        EXPECT_EQ(qobject_cast<SystemsScreen *>(page.get()) != nullptr, index == AppShell::Systems) << index;
        EXPECT_EQ(qobject_cast<LogViewerScreen *>(page.get()) != nullptr, index == AppShell::Log) << index;
        EXPECT_EQ(qobject_cast<SettingsScreen *>(page.get()) != nullptr, index == AppShell::Settings) << index;
        // The store's answers go to a page that is still there (the container goes first here).
        if (auto *settings = qobject_cast<SettingsScreen *>(page.get())) {
            EXPECT_TRUE(QTest::qWaitFor([settings] { return settings->isLoaded(); }, 5000));
        }
    }
}

TEST(ShellPagesTest, TheSystemsPageSaysWhenTheStartUpCouldNotWriteTheRegistry)
{
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable" : "unwritable");
        QTemporaryDir dataDir;
        ASSERT_TRUE(dataDir.isValid());
        // Nothing can be written into a folder that does not exist, not even by root.
        const QString registry = dataDir.filePath(writable ? QStringLiteral("vdds_mmi.ini")
                                                           : QStringLiteral("missing/vdds_mmi.ini"));
        ServiceContainer container{DataLayout(dataDir.path()), registry};
        testing_support::runTask(container.vddsInitService().initialize());
        const PagesOfAStore store(container);
        const ShellPages &pages = store.pages;
        QWidget parent;
        std::unique_ptr<QWidget> page(pages.build(AppShell::Systems, {}, &parent));
        const QList<InfoBar *> bars = page->findChildren<InfoBar *>();
        EXPECT_EQ(bars.size(), writable ? 0 : 1);
        if (!bars.isEmpty()) {
            EXPECT_EQ(bars.first()->text(), SystemsScreen::registrationUnwrittenText());
        }
    }
}

TEST(ShellPagesTest, EveryControlOfEveryPageCanBeReachedAtTheSizesOfHighDisplayScaling)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path()), dataDir.filePath(QStringLiteral("vdds_mmi.ini"))};
    const PagesOfAStore store(container);
    const ShellPages &pages = store.pages;
    NavigationIndex navigation;
    LumoraApp app({succeed, [](ShellState *) { return succeed(); }}, navigation, {},
                  [&pages](int index, AppShell::RestartOperation restart, QWidget *parent) {
                      return pages.build(index, std::move(restart), parent);
                  });
    app.show();
    AppShell &shell = *app.shell();
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000));

    // The window's start size on a 1920 × 1080 screen at 175 % and 200 % and on a 1366 × 768
    // screen at 125 %, 150 %, 175 % and 200 %, with a taskbar and a title bar.
    for (const QSize size : {QSize(1024, 558), QSize(958, 484), QSize(1024, 544), QSize(909, 448), QSize(779, 407),
                             QSize(681, 352)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        shell.setMinimumSize(size);
        shell.resize(size);
        for (const int index : {AppShell::Home, AppShell::Orders, AppShell::Systems, AppShell::Log, AppShell::Settings}) {
            SCOPED_TRACE(AppShell::entryLabel(index).toStdString());
            shell.navigationPane()->entryButton(index)->click();
            ASSERT_TRUE(QTest::qWaitFor([&shell] { return pageLoaded(shell); }, 5000));
            QCoreApplication::processEvents();
            // No part of the page holds the window open beyond the screen.
            EXPECT_EQ(shell.size(), size);
            const QList<TabBar *> tabBars = shell.currentPage()->findChildren<TabBar *>();
            TabBar *tabs = tabBars.isEmpty() ? nullptr : tabBars.first();
            for (int tab = 0; tab < (tabs ? tabs->count() : 1); ++tab) {
                SCOPED_TRACE(tabs ? tabs->tabText(tab).toStdString() : std::string());
                if (tabs) {
                    tabs->setCurrentIndex(tab);
                    QCoreApplication::processEvents();
                }
                // A row that wraps lays itself out again once the width it was given has settled.
                QStringList unreachable;
                (void)QTest::qWaitFor([&] {
                    unreachable = unreachableControls(&shell);
                    return unreachable.isEmpty();
                }, 2000);
                EXPECT_EQ(unreachable.join(QStringLiteral(", ")).toStdString(), "");
            }
        }
    }
}

} // namespace
