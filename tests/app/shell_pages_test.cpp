#include "app/shell_pages.h"

#include "app/app_shell.h"
#include "app/service_container.h"
#include "core/platform/folder_opener.h"
#include "features/admin/log_viewer_screen.h"
#include "features/orders/patients_list_screen.h"
#include "features/systems/systems_screen.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NoFolderOpener : public FolderOpener
{
public:
    void open(const QString &) override {}
};

TEST(ShellPagesTest, BuildsTheScreenOfEachEntryThatHasOne)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path())};
    NoFolderOpener folders;
    const ShellPages pages(container, folders);
    QWidget parent;
    for (const int index : {AppShell::Home, AppShell::Orders, AppShell::Systems, AppShell::Log, AppShell::Settings}) {
        std::unique_ptr<QWidget> page(pages.build(index, {}, &parent));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parent(), &parent);
        EXPECT_EQ(page->accessibleName(), AppShell::entryLabel(index));
        EXPECT_EQ(qobject_cast<PatientsListScreen *>(page.get()) != nullptr, index == AppShell::Orders) << index;
        EXPECT_EQ(qobject_cast<SystemsScreen *>(page.get()) != nullptr, index == AppShell::Systems) << index;
        EXPECT_EQ(qobject_cast<LogViewerScreen *>(page.get()) != nullptr, index == AppShell::Log) << index;
    }
}

} // namespace
