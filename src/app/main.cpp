#include "app/lumora_app.h"
#include "app/service_container.h"
#include "app/service_startup.h"
#include "app/shell_pages.h"
#include "core/log/log_service.h"
#include "core/platform/data_layout.h"
#include "core/platform/dialog_file_picker.h"
#include "core/platform/feed_auto_updater.h"
#include "core/platform/local_time_zone.h"
#include "core/platform/platform_paths.h"
#include "core/platform/system_folder_opener.h"
#include "core/platform/system_url_opener.h"
#include "core/platform/termination_signals.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

int main(int argc, char *argv[])
{
    LocalTimeZone::loadOnce();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application, &QApplication::quit);

    const DataLayout layout(PlatformPaths::applicationDataDirectory());
    ServiceContainer container(layout);
    FeedAutoUpdater updater(QApplication::applicationVersion());
    ServiceStartup serviceStartup(container, updater, QUrl(QStringLiteral(VELMORA_UPDATE_FEED_URL)));
    SystemFolderOpener folderOpener;
    DialogFilePicker filePicker;
    SystemUrlOpener urlOpener;
    const ShellPages pages(container, folderOpener, SettingsPlatform{updater, filePicker, urlOpener},
                           ProductInfo{QApplication::applicationVersion(), QUrl(QStringLiteral(VELMORA_UPDATE_FEED_URL)),
                                       QUrl(QStringLiteral(VELMORA_MAKER_URL))});
    LumoraApp root(
        {
            .initializeLog = [dataDirectory = layout.root()] { return LogService::initialize(dataDirectory); },
            .startServices = [&serviceStartup](ShellState *shell) { return serviceStartup.run(shell); },
            .restartServices = [&serviceStartup] { return serviceStartup.restartServices(); },
        },
        container.navigationIndex(),
        // The outcome of the browser launch is not examined: a failure shows nothing.
        [] { QDesktopServices::openUrl(QUrl(QStringLiteral(VELMORA_HELP_URL))); },
        [&pages](int index, AppShell::RestartOperation restart, QWidget *parent) {
            return pages.build(index, std::move(restart), parent);
        });
    root.show();

    const int exitCode = QApplication::exec();
    LogService::flush();
    return exitCode;
}
