#pragma once

#include "foundation/platform/blocking_io.h"
#include "ui/widgets/focus_return.h"
#include "ui/widgets/toast_manager.h"
#include "ui/features/settings/path_check.h"
#include "ui/features/settings/product_info.h"
#include "ui/features/settings/service_tab.h"
#include "ui/features/settings/settings_form.h"
#include "ui/features/settings/settings_saver.h"

#include <QCoroTask>
#include <QWidget>

#include <chrono>

class AllgemeinTab;
class AutoUpdater;
class TabBar;
class FilePicker;
class ISystemRepository;
class PfadeTab;
class PageBody;
class QPushButton;
class QStackedWidget;
class SettingsService;
class UrlOpener;
class VddsTab;
class ViewPreferences;

/// The platform services the settings page uses.
struct SettingsPlatform
{
    AutoUpdater &updater;
    FilePicker &filePicker;
    UrlOpener &urlOpener;
    /// Runs the file checks off the window thread.
    BlockingIo io = BlockingIo();
    /// The user's view preferences, chosen in "Information"; none: the tab offers none.
    ViewPreferences *viewPreferences = nullptr;
};

/// How long the page waits: after typing before a path is checked, and before a result bar
/// goes.
struct SettingsTiming
{
    std::chrono::milliseconds pathCheckDebounce = PathCheck::DefaultDebounce;
    std::chrono::milliseconds toastDuration = ToastManager::DefaultDuration;
};

/// "Konfiguration": edits the settings row and the Sidexis system in four tabs
/// ("Information", "VDDS", "SIDEXIS", "Service"); nothing is written until "Speichern",
/// "Abbrechen" reads the stored values again. Shows a progress ring until the stored values
/// have been read.
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    SettingsScreen(SettingsService &settings, ISystemRepository &systems, SettingsPlatform platform,
                   ProductInfo product, ServiceTab::RestartOperation restart, SettingsTiming timing = SettingsTiming(),
                   QWidget *parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    bool isSaving() const { return m_saving; }
    const SettingsForm &form() const { return m_form; }

    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    TabBar *tabBar() const { return m_tabBar; }
    AllgemeinTab *allgemeinTab() const { return m_allgemeinTab; }
    VddsTab *vddsTab() const { return m_vddsTab; }
    PfadeTab *pfadeTab() const { return m_pfadeTab; }
    ServiceTab *serviceTab() const { return m_serviceTab; }
    ToastManager *toasts() const { return m_toasts; }
    /// The text shown when the stored values cannot be read; empty otherwise.
    QString message() const;

public Q_SLOTS:
    /// Reads the stored values again, as "Abbrechen" does (F5).
    void reload();

Q_SIGNALS:
    /// The stored values are on screen (after the first load and after "Abbrechen").
    void loaded();
    /// A save has ended and its bar is shown.
    void saved();

private:
    void _cancel();
    QCoro::Task<> _loadSettings();
    QCoro::Task<> _save();
    void _showForm();
    void _setSaving(bool saving);
    void _updateButtons();

    SettingsService &m_settings;
    ISystemRepository &m_systems;
    SettingsSaver m_saver;
    SettingsForm m_form;
    /// The port stored when the page last read or wrote it.
    int m_storedPort = SettingsForm::DefaultApiPort;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_loadFailed = false;
    bool m_saving = false;
    FocusReturn m_focusReturn;
    QPushButton *m_saveButton;
    QPushButton *m_cancelButton;
    QWidget *m_content;
    PageBody *m_body;
    TabBar *m_tabBar;
    QStackedWidget *m_tabs;
    AllgemeinTab *m_allgemeinTab;
    VddsTab *m_vddsTab;
    PfadeTab *m_pfadeTab;
    ServiceTab *m_serviceTab;
    ToastManager *m_toasts;
};
