/*
 * Builds one run of the program and takes it down again. The constructor creates the services, the
 * pages, the root and, where a tray exists, the tray icon, and joins them through callbacks and
 * signals. `quit` drains the work in progress before it ends the event loop; `stop` then destroys
 * the members in a fixed order and is also the path for an end that cannot wait. `_updateTray`
 * derives the icon's status from the shell state and the reachability service.
 */
#include "ui/app/velmora_run.h"

#include "ui/app/lumora_app.h"
#include "ui/app/orderly_stop.h"
#include "ui/app/service_container.h"
#include "ui/app/service_startup.h"
#include "ui/app/shell_pages.h"
#include "ui/app/shell_state.h"
#include "ui/app/tray_icon.h"
#include "ui/app/window_close_guard.h"
#include "foundation/log/log_service.h"
#include "workflow/reachability_service.h"
#include "ui/platform/dialog_file_picker.h"
#include "foundation/platform/feed_auto_updater.h"
#include "ui/platform/system_folder_opener.h"
#include "ui/platform/system_url_opener.h"
#include "foundation/platform/vdds_registry_file.h"
#include "ui/widgets/view_preferences.h"
#include "ui/features/settings/license_folder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSettings>

// Members are initialised in the order the header declares them: the service start-up refers to
// the container and the updater, so both must stay declared before it.
VelmoraRun::VelmoraRun(const DataLayout &layout, VelmoraAddresses addresses, bool background, QObject *parent)
    : QObject(parent)
    , m_container(std::make_unique<ServiceContainer>(layout, VddsRegistryFile::path(layout)))
    , m_updater(std::make_unique<FeedAutoUpdater>(QApplication::applicationVersion()))
    , m_serviceStartup(std::make_unique<ServiceStartup>(*m_container, *m_updater, addresses.updateFeed))
    , m_folderOpener(std::make_unique<SystemFolderOpener>())
    , m_filePicker(std::make_unique<DialogFilePicker>())
    , m_urlOpener(std::make_unique<SystemUrlOpener>())
    // Each Windows user's own choices, in the registry under HKEY_CURRENT_USER.
    , m_viewPreferences(std::make_unique<ViewPreferences>(
          std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Velmora"), QStringLiteral("Velmora"))))
{
    // The window may hide while the program goes on; only an explicit quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    m_pages = std::make_unique<ShellPages>(
        *m_container, *m_folderOpener,
        SettingsPlatform{*m_updater, *m_filePicker, *m_urlOpener, BlockingIo(), m_viewPreferences.get()},
        ProductInfo{QApplication::applicationVersion(), addresses.updateFeed, addresses.maker,
                    LicenseFolder::besideExecutable(QApplication::applicationDirPath())});
    // The callbacks below hold plain pointers to the start-up and the pages, so `stop` has to
    // destroy the root before either of them.
    ServiceStartup *startup = m_serviceStartup.get();
    const ShellPages *pages = m_pages.get();
    m_root = std::make_unique<LumoraApp>(
        StartupSteps{
            .initializeLog = [dataDirectory = layout.root()] { return LogService::initialize(dataDirectory); },
            .startServices = [startup](ShellState *shell) { return startup->run(shell); },
            .restartServices = [startup] { return startup->restartServices(); },
        },
        m_container->navigationIndex(),
        // The outcome of the browser launch is not examined: a failure shows nothing.
        [help = addresses.help] { QDesktopServices::openUrl(help); },
        [pages](int index, AppShell::RestartOperation restart, QWidget *parent) {
            return pages->build(index, std::move(restart), parent);
        },
        SplashActions{m_folderOpener.get(), layout.logsDirectory(),
                      [this] { quit(QStringLiteral("start-up failed, quit by the user")); }});

    // Asked once, so the close guard, the icon and the background start all go by the same answer.
    const bool trayAvailable = TrayIcon::isAvailable();
    m_closeGuard = std::make_unique<WindowCloseGuard>(m_root->shell(), trayAvailable, trayHintMarker(layout));
    connect(m_closeGuard.get(), &WindowCloseGuard::quitConfirmed, this,
            [this] { quit(QStringLiteral("quit by the user")); });
    if (trayAvailable) {
        m_tray = std::make_unique<TrayIcon>();
        connect(m_tray.get(), &TrayIcon::openRequested, this, &VelmoraRun::bringToFront);
        connect(m_tray.get(), &TrayIcon::quitRequested, m_closeGuard.get(), &WindowCloseGuard::askToQuit);
        // The icon is the connection's context object: the connection ends with it, and the
        // captured pointer is not used after `quit` resets the icon.
        connect(m_closeGuard.get(), &WindowCloseGuard::hiddenToTray, m_tray.get(), [tray = m_tray.get()](bool first) {
            if (first)
                tray->showMessage(QStringLiteral("Velmora"), WindowCloseGuard::hintText());
        });
        connect(m_root->state(), &ShellState::changed, this, &VelmoraRun::_updateTray);
        // The signal tells only of later changes; this call gives the icon its status before it
        // appears.
        _updateTray();
        m_tray->show();
    }

    // In the background without a tray the window starts minimised, which leaves the user a way to
    // reach it; with a tray it is not shown at all.
    if (!background)
        m_root->show();
    else if (!trayAvailable)
        m_root->showMinimized();
}

VelmoraRun::~VelmoraRun()
{
    stop();
}

QString VelmoraRun::trayHintMarker(const DataLayout &layout)
{
    return layout.root() + QStringLiteral("/tray_hint_shown");
}

void VelmoraRun::bringToFront()
{
    if (m_root)
        m_root->bringToFront();
}

void VelmoraRun::quit(QString reason)
{
    if (m_quitting || m_stopped)
        return;
    m_quitting = true;
    m_quitReason = std::move(reason);
    LogService::i(QStringLiteral("Velmora stopping (") + m_quitReason + QLatin1Char(')'));
    // Must precede the quit below: in Qt 6 a window that ignores its close event can keep the
    // application from quitting.
    if (m_closeGuard)
        m_closeGuard->allowClose();
    // Without a finished start-up the services are not asked for, and the event loop ends without
    // a drain.
    if (!m_root || !m_root->state()->isReady()) {
        QCoreApplication::quit();
        return;
    }
    // The work in progress may take a few seconds more; the window does not wait with it.
    m_root->shell()->hide();
    m_tray.reset();
    // Kept in a member because the drain uses it across its suspension and `stop` may have to cut
    // that drain short.
    m_orderlyStop = std::make_unique<OrderlyStop>(m_container->apiServer(), m_container->processingService(),
                                                  m_container->watchdogService(), m_container->vddsService(),
                                                  m_container->patientRepository());
    _drainThenQuit();
}

QCoro::Task<> VelmoraRun::_drainThenQuit()
{
    co_await m_orderlyStop->drain();
    QCoreApplication::quit();
}

void VelmoraRun::stop()
{
    if (m_stopped)
        return;
    // Set before the teardown, so a `quit` or a second `stop` reached during it returns at once.
    m_stopped = true;
    // `quit` has already logged its reason; without it the default "event loop ended" is logged
    // here.
    if (!m_quitting)
        LogService::i(QStringLiteral("Velmora stopping (") + m_quitReason + QLatin1Char(')'));
    // A stop that cannot wait for the drain (the session ends) settles what is left now.
    if (m_orderlyStop)
        m_orderlyStop->finishNow();
    // The window and its pages go before the services they show; the container then stops the
    // API and the periodic services before it closes the database.
    m_closeGuard.reset();
    m_tray.reset();
    m_root.reset();
    // The pages go after the root, whose page builder points to them, and before the preferences
    // and openers they were given.
    m_pages.reset();
    m_viewPreferences.reset();
    // Holds references to the updater and the container, so it goes before both.
    m_serviceStartup.reset();
    m_updater.reset();
    m_container.reset();
    m_urlOpener.reset();
    m_filePicker.reset();
    m_folderOpener.reset();
    LogService::i(QStringLiteral("Velmora stopped"));
    LogService::flush();
}

void VelmoraRun::_updateTray()
{
    if (!m_tray || !m_root)
        return;
    const ShellState *state = m_root->state();
    QStringList unreachable;
    if (state->isReady()) {
        // Taken from the container once the start-up made it, which opens the store only then.
        ReachabilityService &reachability = m_container->reachabilityService();
        // This method runs on each change, and every further connect would add another call per
        // signal; the flag keeps it to one connection.
        if (!m_followsReachability) {
            connect(&reachability, &ReachabilityService::changed, this, &VelmoraRun::_updateTray);
            m_followsReachability = true;
        }
        unreachable = reachability.unreachableSystems();
    }
    m_tray->setStatus(
        TrayStatus::describe(state->isReady(), state->startupFailure().has_value(), state->apiStartError(),
                             unreachable));
}
