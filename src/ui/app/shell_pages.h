#pragma once

#include "ui/app/app_shell.h"
#include "ui/features/settings/product_info.h"
#include "ui/features/settings/settings_screen.h"

#include <QWidget>

class FolderOpener;
class ServiceContainer;

/// Builds the page of each navigation entry from the services it needs; entries whose
/// screen does not exist yet get a plain page naming them.
class ShellPages
{
public:
    /// `settingsPlatform` and `product` are for the settings page.
    ShellPages(ServiceContainer &container, FolderOpener &folderOpener, SettingsPlatform settingsPlatform,
               ProductInfo product);

    /// The page of the entry at this position (AppShell::Entry), owned by `parent`; its
    /// accessible name is the entry's label. `restart` is the shell's restart operation,
    /// which the settings page offers.
    QWidget *build(int index, AppShell::RestartOperation restart, QWidget *parent) const;

private:
    QWidget *_screen(int index, AppShell::RestartOperation restart, QWidget *parent) const;
    QWidget *_ordersScreen(QWidget *parent) const;

    ServiceContainer &m_container;
    FolderOpener &m_folderOpener;
    SettingsPlatform m_settingsPlatform;
    ProductInfo m_product;
};
