#include "app/already_running_notice.h"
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
#include "core/platform/single_instance.h"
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

namespace {

/// The program already runs on this data directory and did not answer: says so and ends
/// without touching anything.
int tellAlreadyRunning(qint64 holderProcessId)
{
    std::fputs((AlreadyRunningNotice::headline(holderProcessId) + QLatin1Char('\n')).toLocal8Bit().constData(),
               stderr);
    LumoraApp::applyTheme();
    AlreadyRunningNotice notice(holderProcessId);
    QObject::connect(&notice, &QDialog::finished, qApp, &QApplication::quit);
    notice.open();
    QApplication::exec();
    return 1;
}

} // namespace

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

    const DataLayout layout(PlatformPaths::applicationDataDirectory());
    // One program per data directory: a second start (a double click on the icon) shows the
    // running one's window and ends before it opens the store or starts anything.
    SingleInstance instance(layout.root());
    const Result<SingleInstance::Claim> claim = instance.claim();
    if (claim.isErr())
        std::fputs((claim.error().message() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    else if (claim.value() == SingleInstance::Claim::AnotherAnswered)
        return 0;
    else if (claim.value() == SingleInstance::Claim::AnotherSilent)
        return tellAlreadyRunning(instance.holderProcessId());

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application, &QApplication::quit);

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
        },
        SplashActions{&folderOpener, layout.logsDirectory()});
    root.show();
    QObject::connect(&instance, &SingleInstance::showRequested, &root, [&root] {
        LogService::i(QStringLiteral("SingleInstance: a second start asked for the window"));
        root.bringToFront();
    });

    const int exitCode = QApplication::exec();
    LogService::flush();
    // The pool's threads end before the process does: on Windows a thread that the exit cuts
    // off while it holds a runtime lock leaves the exit waiting for that lock.
    QThreadPool::globalInstance()->waitForDone();
    return exitCode;
}
