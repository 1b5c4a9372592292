#include "ui/app/already_running_notice.h"
#include "ui/app/app_icon.h"
#include "ui/app/lumora_app.h"
#include "ui/app/register_vdds_command.h"
#include "ui/app/velmora_run.h"
#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/data_layout.h"
#include "foundation/platform/local_time_zone.h"
#include "foundation/platform/parent_console.h"
#include "foundation/platform/platform_paths.h"
#include "foundation/platform/process_end.h"
#include "foundation/platform/session_end_watcher.h"
#include "foundation/platform/single_instance.h"
#include "foundation/platform/termination_signals.h"
#include "foundation/platform/vdds_registry_file.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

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

void writeLine(std::FILE *stream, const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
}

QCoro::Task<> registerAndQuit(QString registryFile, int *exitCode)
{
    try {
        *exitCode = co_await RegisterVddsCommand::run(
            registryFile, [](const QString &line) { writeLine(stdout, line); },
            [](const QString &line) { writeLine(stderr, line); });
    } catch (...) {
        writeLine(stderr, QStringLiteral("Velmora konnte nicht eingetragen werden: ")
                              + describeException(std::current_exception()));
        *exitCode = 1;
    }
    QCoreApplication::exit(*exitCode);
}

const char RegisterVddsSwitch[] = "--register-vdds";

/// `--register-vdds`: the registration alone, for the installer; nothing else starts, not
/// even the GUI (the installer may run where no desktop is at hand).
int registerVdds()
{
    const QString registryFile = VddsRegistryFile::path(DataLayout(PlatformPaths::applicationDataDirectory()));
    // Outside Windows the file lies in the data directory, which a first run has yet to make.
    QDir().mkpath(QFileInfo(registryFile).absolutePath());
    int exitCode = 1;
    // Started once the loop runs, so that its end can stop the loop.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [registryFile, &exitCode] { registerAndQuit(registryFile, &exitCode); });
    QCoreApplication::exec();
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    ParentConsole::attach();
    const auto isRegisterVdds = [](const char *argument) { return std::strcmp(argument, RegisterVddsSwitch) == 0; };
    if (std::any_of(argv + 1, argv + argc, isRegisterVdds)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
        return registerVdds();
    }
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
    const QCommandLineOption backgroundOption(
        QStringLiteral("background"), QStringLiteral("Startet ohne Fenster, nur mit dem Symbol im Infobereich."));
    // Handled before the GUI starts (see above); named here for the help text.
    const QCommandLineOption registerVddsOption(
        QString::fromLatin1(RegisterVddsSwitch + 2),
        QStringLiteral("Traegt Velmora in C:\\Windows\\vdds_mmi.ini ein und endet (fuer das Installationsprogramm)."));
    parser.addOption(helpOption);
    parser.addOption(backgroundOption);
    parser.addOption(registerVddsOption);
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

    std::optional<VelmoraRun> run;
    run.emplace(layout,
                VelmoraAddresses{QUrl(QStringLiteral(VELMORA_UPDATE_FEED_URL)), QUrl(QStringLiteral(VELMORA_HELP_URL)),
                                 QUrl(QStringLiteral(VELMORA_MAKER_URL))},
                parser.isSet(backgroundOption));
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application,
                     [&run] { run->quit(QStringLiteral("termination requested")); });
    // The session may end the process as soon as the watcher returns: everything stops there.
    SessionEndWatcher sessionEnd([&run, &instance] {
        run->quit(QStringLiteral("the session ends"));
        run->stop();
        instance.release();
    });
    QObject::connect(&instance, &SingleInstance::showRequested, &application, [&run] {
        LogService::i(QStringLiteral("SingleInstance: a second start asked for the window"));
        run->bringToFront();
    });

    const int exitCode = QApplication::exec();
    run.reset();
    // The pool's threads end before the process does: on Windows a thread that the exit cuts
    // off while it holds a runtime lock leaves the exit waiting for that lock. Threads that
    // Qt and the system started for themselves can hold one too, so on Windows the process
    // then ends without that exit work (everything of its own is closed and flushed by now).
    QThreadPool::globalInstance()->waitForDone();
    instance.release();
    return ProcessEnd::afterShutdown(exitCode);
}
