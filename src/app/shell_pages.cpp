/*
 * Maps a navigation index to a new page: the systems entry gets a screen working on the database's
 * system DAO, other indexes get AppShell's placeholder.
 */
#include "app/shell_pages.h"

#include "app/app_shell.h"
#include "app/service_container.h"
#include "data/database/app_database.h"
#include "features/systems/systems_screen.h"

ShellPages::ShellPages(ServiceContainer &container)
    : m_container(container)
{
}

QWidget *ShellPages::build(int index, QWidget *parent) const
{
    switch (index) {
    case AppShell::Systems:
        return new SystemsScreen(m_container.database().systemDao(), parent);
    default:
        return AppShell::placeholderPage(index, parent);
    }
}
