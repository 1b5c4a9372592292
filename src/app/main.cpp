#include "app/app_icon.h"
#include "app/lumora_app.h"
#include "app/service_container.h"
#include "app/service_startup.h"
#include "app/shell_pages.h"
#include "core/log/log_service.h"
#include "core/platform/data_layout.h"
#include "core/platform/dialog_file_picker.h"
#include "core/platform/feed_auto_updater.h"
#include "core/platform/local_time_zone.h"
#include "core/platform/parent_console.h"
#include "core/platform/platform_paths.h"
#include "core/platform/system_folder_opener.h"
#include "core/platform/system_url_opener.h"
#include "core/platform/termination_signals.h"
#include "core/platform/vdds_registry_file.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QThreadPool>
#include <QUrl>

#include <cstdio>

int main(int argc, char *argv[])
{
    ParentConsole::attach();
    LocalTimeZone::loadOnce();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));

    QCommandLineParser parser;
    // ASCII only: a Windows console shows umlauts of the ANSI code page garbled.
    parser.setApplicationDescription(
        QStringLiteral("Velmora verbindet die Praxisverwaltung mit der Bildgebung der Praxis."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Zeigt diese Hilfe an."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Zeigt die Version an."));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    // Unknown options are ignored rather than fatal: a shortcut or a practice system that starts
    // Velmora with extra arguments must still get the window.
    parser.parse(QApplication::arguments());
    if (parser.isSet(helpOption) || parser.isSet(versionOption)) {
        // Written here rather than through showHelp()/showVersion(): on Windows those open a
        // message box unless the parent set STARTF_USESTDHANDLES, which Wine and some launchers
        // leave unset even when the handles lead to a pipe.
        const QString answer =
            parser.isSet(helpOption)
                ? parser.helpText()
                : QStringLiteral("%1 %2\n").arg(QApplication::applicationName(), QApplication::applicationVersion());
        std::fputs(answer.toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication::setWindowIcon(AppIcon::build());

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application, &QApplication::quit);

    const DataLayout layout(PlatformPaths::applicationDataDirectory());
    ServiceContainer container(layout, VddsRegistryFile::path(layout));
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
    // The pool's threads end before the process does: on Windows a thread that the exit cuts
    // off while it holds a runtime lock leaves the exit waiting for that lock.
    QThreadPool::globalInstance()->waitForDone();
    return exitCode;
}
