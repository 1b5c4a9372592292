#include "ui/features/settings/settings_screen.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/host_name.h"
#include "workflow/settings_service.h"
#include "ui/widgets/page_body.h"
#include "ui/widgets/page_header.h"
#include "ui/widgets/tab_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"
#include "domain/repositories/i_system_repository.h"
#include "ui/features/settings/allgemein_tab.h"
#include "ui/features/settings/pfade_tab.h"
#include "ui/features/settings/vdds_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const char *const Title = "Konfiguration";
const char *const SaveLabel = "Speichern";
const char *const CancelLabel = "Abbrechen";
const char *const SavedText = "Konfiguration gespeichert";
const char *const SavedWithoutSidexisText = "Konfiguration gespeichert, Sidexis-System nicht übernommen";
const char *const SaveFailedText = "Fehler beim Speichern";
const char *const RestartedText = "Dienste neu gestartet";
// The reason follows as the bar's text.
const char *const RestartedWithoutApiText = "Dienste neu gestartet, REST-API nicht verfügbar:";
const char *const RestartFailedText = "Dienste konnten nicht neu gestartet werden";

} // namespace

SettingsScreen::SettingsScreen(SettingsService &settings, ISystemRepository &systems, SettingsPlatform platform,
                               ProductInfo product, ServiceTab::RestartOperation restart, SettingsTiming timing,
                               QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_systems(systems)
    , m_saver(settings, systems, platform.io)
    , m_saveButton(new QPushButton(QString::fromUtf8(SaveLabel), this))
    , m_cancelButton(new QPushButton(QString::fromUtf8(CancelLabel), this))
    , m_content(new QWidget)
    , m_body(new PageBody(m_content, this))
    , m_tabBar(new TabBar(m_content))
    , m_tabs(new QStackedWidget(m_content))
    , m_allgemeinTab(new AllgemeinTab(product, platform.updater, platform.urlOpener, platform.io,
                                      platform.viewPreferences))
    , m_vddsTab(new VddsTab(m_form, platform.filePicker, platform.io, timing.pathCheckDebounce))
    , m_pfadeTab(new PfadeTab(m_form, platform.filePicker, platform.io, timing.pathCheckDebounce))
    , m_serviceTab(new ServiceTab(m_form, std::move(restart)))
    , m_toasts(new ToastManager(this, timing.toastDuration))
{
    const Theme theme;
    setAccessibleName(QString::fromUtf8(Title));

    // The primary button of the page.
    m_saveButton->setDefault(true);
    m_saveButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            _save();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &SettingsScreen::_cancel);

    auto *header = new PageHeader(QString::fromUtf8(Title), this);
    header->addAction(m_saveButton);
    header->addAction(m_cancelButton);

    for (const char *label : {"Information", "VDDS", "SIDEXIS", "Service"})
        m_tabBar->addTab(QString::fromUtf8(label));
    for (QWidget *tab : {static_cast<QWidget *>(m_allgemeinTab), static_cast<QWidget *>(m_vddsTab),
                         static_cast<QWidget *>(m_pfadeTab), static_cast<QWidget *>(m_serviceTab)})
        m_tabs->addWidget(tab);
    connect(m_tabBar, &QTabBar::currentChanged, m_tabs, &QStackedWidget::setCurrentIndex);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(m_tabBar);
    contentLayout->addWidget(m_tabs, 1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    page->setSpacing(theme.spacingLarge);
    page->addWidget(header);
    page->addWidget(m_body, 1);

    // A failure stays until closed: its text is what staff pass on.
    connect(m_serviceTab, &ServiceTab::restartFinished, this, [this](const QString &error) {
        if (error.isEmpty())
            m_toasts->show(Theme::Severity::Success, QString::fromUtf8(RestartedText));
        else
            m_toasts->showUntilClosed(Theme::Severity::Error, QString::fromUtf8(RestartedWithoutApiText), error);
    });
    connect(m_serviceTab, &ServiceTab::restartFailed, this, [this](const QString &failure) {
        m_toasts->showUntilClosed(Theme::Severity::Error, QString::fromUtf8(RestartFailedText), failure);
    });

    // Nothing to save or reset until the stored values are shown.
    _loadSettings();
}

QString SettingsScreen::message() const
{
    return m_body->message();
}

void SettingsScreen::reload()
{
    _cancel();
}

void SettingsScreen::_cancel()
{
    if (!m_loading)
        _loadSettings();
}

QCoro::Task<> SettingsScreen::_loadSettings()
{
    // Nobody awaits this task; the page may be gone when the store answers. Both reads start
    // before the first wait, so the services are not reached through a page that is gone.
    const QPointer<SettingsScreen> self(this);
    // While the stored values come back, the form still holds the edits being discarded:
    // nothing may save them.
    m_loading = true;
    m_loadFailed = false;
    _updateButtons();
    QCoro::Task<Setting> readingSettings = m_settings.get();
    QCoro::Task<QList<System>> readingSystems = m_systems.getAll();
    try {
        const Setting setting = co_await std::move(readingSettings);
        const QList<System> systems = co_await std::move(readingSystems);
        if (!self)
            co_return;
        self->m_form.load(setting, systems, HostName::current());
        self->m_storedPort = self->m_form.apiPort();
        self->_showForm();
        self->m_loaded = true;
        self->m_loading = false;
        self->_updateButtons();
        self->m_body->showContent();
        Q_EMIT self->loaded();
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        LogService::w(QStringLiteral("SettingsScreen: cannot read the settings"), failure);
        if (!self)
            co_return;
        self->m_loading = false;
        self->m_loadFailed = true;
        self->m_body->showMessage(QStringLiteral("Fehler: ") + failure);
        self->_updateButtons();
    }
}

QCoro::Task<> SettingsScreen::_save()
{
    // Nobody awaits this task. The saver holds only the services, so the writes end even
    // when the page is left meanwhile; the outcome is shown only on a page still there.
    const QPointer<SettingsScreen> self(this);
    _setSaving(true);
    const SettingsForm snapshot = m_form;
    QCoro::Task<Result<SavedSettings>> saving = m_saver.save(snapshot);
    const Result<SavedSettings> result = co_await std::move(saving);
    if (!self)
        co_return;
    try {
        // Only the plain success goes by itself: what was not stored has to be read.
        if (result.isOk()) {
            const SavedSettings &saved = result.value();
            if (saved.sidexisSystemId)
                self->m_form.sidexisSystemId = *saved.sidexisSystemId;
            if (snapshot.apiPort() != self->m_storedPort)
                self->m_serviceTab->setRestartPending(true);
            self->m_storedPort = snapshot.apiPort();
            if (saved.sidexisShortfall)
                self->m_toasts->showUntilClosed(Theme::Severity::Warning, QString::fromUtf8(SavedWithoutSidexisText),
                                                *saved.sidexisShortfall);
            else
                self->m_toasts->show(Theme::Severity::Success, QString::fromUtf8(SavedText));
        } else {
            self->m_toasts->showUntilClosed(Theme::Severity::Error, QString::fromUtf8(SaveFailedText),
                                            result.error().toString());
        }
        self->_setSaving(false);
        Q_EMIT self->saved();
    } catch (...) {
        LogService::e(QStringLiteral("SettingsScreen: showing the outcome of a save failed"),
                      describeException(std::current_exception()));
    }
}

void SettingsScreen::_showForm()
{
    m_vddsTab->showForm();
    m_pfadeTab->showForm();
    m_serviceTab->showForm();
}

void SettingsScreen::_setSaving(bool saving)
{
    m_saving = saving;
    _updateButtons();
}

void SettingsScreen::_updateButtons()
{
    const bool busy = m_saving || m_loading;
    // After a failed read only "Abbrechen" is offered: it reads again.
    // The pressed button has the focus again once its work is done.
    m_focusReturn.setEnabled(m_saveButton, !busy && m_loaded && !m_loadFailed);
    m_focusReturn.setEnabled(m_cancelButton, !busy && (m_loaded || m_loadFailed));
}
