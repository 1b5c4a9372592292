/*
 * Builds pages directly through the page factory, without the application window or its start-up,
 * and checks their type, parent and accessible name. The factory works on a container and on quiet
 * platform objects, which are created first because it is given references to them. The second
 * test runs the registry initialisation before it builds the Systems page, because that page
 * reports how the initialisation went.
 */
#include "app/shell_pages.h"

#include "app/app_shell.h"
#include "app/service_container.h"
#include "core/widgets/info_bar.h"
#include "data/services/vdds_init_service.h"
#include "features/admin/log_viewer_screen.h"
#include "features/orders/patients_list_screen.h"
#include "features/settings/settings_screen.h"
#include "features/systems/systems_screen.h"
#include "support/quiet_platform.h"
#include "support/task_runner.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::NoFilePicker;
using testing_support::NoFolderOpener;
using testing_support::NoUrlOpener;
using testing_support::OfflineUpdater;

TEST(ShellPagesTest, BuildsTheScreenOfEachEntryThatHasOne)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path()), dataDir.filePath(QStringLiteral("vdds_mmi.ini"))};
    NoFolderOpener folders;
    NoUrlOpener urls;
    NoFilePicker picker;
    OfflineUpdater updater;
    const ShellPages pages(container, folders, SettingsPlatform{updater, picker, urls},
                           ProductInfo{QStringLiteral("1.0.0"), QUrl(), QUrl()});
    QWidget parent;
    for (const int index : {AppShell::Home, AppShell::Orders, AppShell::Systems, AppShell::Log, AppShell::Settings}) {
        // The page has two owners for a while: its parent widget and this pointer. The pointer
        // deletes it at the end of each round, and a destroyed QObject removes itself from its
        // parent, so it is not deleted twice.
        std::unique_ptr<QWidget> page(pages.build(index, {}, &parent));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parent(), &parent);
        EXPECT_EQ(page->accessibleName(), AppShell::entryLabel(index));
        // Each check compares two truths, so it covers both directions: for Orders only the first
        // cast may succeed, and for Home all four must fail.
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

// Runs the same steps with a writable and an unwritable registry path. The writable round proves
// that the info bar is absent without a failure, so its presence in the other round can be put
// down to the failed write.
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
        // The result is not asserted, because in the unwritable round the write is meant to fail.
        // What counts is what the page built afterwards says.
        testing_support::runTask(container.vddsInitService().initialize());
        NoFolderOpener folders;
        NoUrlOpener urls;
        NoFilePicker picker;
        OfflineUpdater updater;
        const ShellPages pages(container, folders, SettingsPlatform{updater, picker, urls},
                               ProductInfo{QStringLiteral("1.0.0"), QUrl(), QUrl()});
        QWidget parent;
        std::unique_ptr<QWidget> page(pages.build(AppShell::Systems, {}, &parent));
        const QList<InfoBar *> bars = page->findChildren<InfoBar *>();
        EXPECT_EQ(bars.size(), writable ? 0 : 1);
        // A missing bar is already reported by the size check, and first() must not be called on
        // an empty list.
        if (!bars.isEmpty()) {
            EXPECT_EQ(bars.first()->text(), SystemsScreen::registrationUnwrittenText());
        }
    }
}

} // namespace
