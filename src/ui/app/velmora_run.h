#pragma once

#include "foundation/platform/data_layout.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class DialogFilePicker;
class FeedAutoUpdater;
class LumoraApp;
class OrderlyStop;
class ServiceContainer;
class ServiceStartup;
class ShellPages;
class SystemFolderOpener;
class SystemUrlOpener;
class TrayIcon;
class ViewPreferences;
class WindowCloseGuard;

/// The addresses the build gives the program.
struct VelmoraAddresses
{
    QUrl updateFeed;
    QUrl help;
    QUrl maker;
};

/// One run of the program on a data directory: the services, the window and the tray icon,
/// from the start to the orderly stop. The stop can run from the event loop's end or, when
/// the session ends, at once from inside the event loop.
class VelmoraRun : public QObject
{
    Q_OBJECT

public:
    /// `background`: start without the window (only the tray icon; minimised where there is
    /// no tray).
    VelmoraRun(const DataLayout &layout, VelmoraAddresses addresses, bool background, QObject *parent = nullptr);
    ~VelmoraRun() override;

    /// Shows, restores and raises the window.
    void bringToFront();
    /// Lets the window close, hides it, lets the work in progress end (see OrderlyStop) and
    /// then ends the event loop; the orderly stop follows with `stop`. Once only.
    void quit(QString reason);
    /// The orderly stop: window and tray gone, the API stopped, the periodic services disposed,
    /// the database closed, the log written out. Runs once; later calls do nothing.
    void stop();

    LumoraApp *root() const { return m_root.get(); }
    TrayIcon *tray() const { return m_tray.get(); }

    /// The file in the data directory that remembers the tray hint was shown.
    static QString trayHintMarker(const DataLayout &layout);

private:
    void _updateTray();
    QCoro::Task<> _drainThenQuit();

    QString m_quitReason = QStringLiteral("event loop ended");
    bool m_quitting = false;
    bool m_stopped = false;
    /// Outlives the services it ends: a drain cut short by `stop` resumes only to return.
    std::unique_ptr<OrderlyStop> m_orderlyStop;
    bool m_followsReachability = false;
    std::unique_ptr<ServiceContainer> m_container;
    std::unique_ptr<FeedAutoUpdater> m_updater;
    std::unique_ptr<ServiceStartup> m_serviceStartup;
    std::unique_ptr<SystemFolderOpener> m_folderOpener;
    std::unique_ptr<DialogFilePicker> m_filePicker;
    std::unique_ptr<SystemUrlOpener> m_urlOpener;
    std::unique_ptr<ViewPreferences> m_viewPreferences;
    std::unique_ptr<ShellPages> m_pages;
    std::unique_ptr<LumoraApp> m_root;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<WindowCloseGuard> m_closeGuard;
};
