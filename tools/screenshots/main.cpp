// Writes PNG pictures of the window's states at two window sizes, offscreen:
//   screenshots DIR
// The shell runs with start-up steps that succeed at once, its pages on a fixture store in a
// temporary folder; bars are set directly.
#include "control_gallery.h"

#include "app/app_shell.h"
#include "app/lumora_app.h"
#include "app/navigation_index.h"
#include "app/navigation_pane.h"
#include "app/service_container.h"
#include "app/shell_pages.h"
#include "app/shell_state.h"
#include "core/log/log_service.h"
#include "core/platform/folder_opener.h"
#include "data/database/app_database.h"
#include "data/database/daos/patient_dao.h"
#include "data/database/daos/system_dao.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

QCoro::Task<Result<void>> succeed()
{
    co_return Ok();
}

QCoro::Task<Result<void>> never(QObject *gate)
{
    // Keeps the splash up: the gate is never opened.
    co_await qCoro(gate, &QObject::destroyed);
    co_return Ok();
}

QCoro::Task<bool> initializeLog(QString dataDirectory)
{
    const Result<void> initialized = co_await LogService::initialize(dataDirectory);
    co_return initialized.isOk();
}

void addSystem(ServiceContainer &container, const QString &bvs, const QString &name,
               std::optional<QString> interface, bool hidden)
{
    PartialSystem system;
    system.pkUuid = QStringLiteral("sys-") + bvs;
    system.bvs = bvs;
    system.name = name;
    system.bvsInterface = std::move(interface);
    system.hidden = hidden;
    QCoro::waitFor(container.database().systemDao().upsert(system));
}

void addOrder(ServiceContainer &container, int number, const QString &bvs, const char *state,
              const QString &lastname, const QString &firstname, std::optional<QString> error = std::nullopt)
{
    PartialPatient order;
    order.pkUuid = QStringLiteral("6f1c3a2e-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0'));
    order.state = QString::fromUtf8(state);
    order.bvs = bvs;
    order.patid = QString::number(40210 + number * 7);
    order.lastname = lastname;
    order.firstname = firstname;
    // Spread over the last hours, so some came before midnight on an early run.
    order.createdAt = QDateTime::currentDateTime().addSecs(-number * 1200);
    if (error)
        order.errortext = *error;
    QCoro::waitFor(container.database().patientDao().insertPatient(order));
}

/// A day's work: orders in every state, one of them hidden.
void addOrders(ServiceContainer &container)
{
    const QString xray = QStringLiteral("XRAY1");
    const QString sidexis = QStringLiteral("SIDEXIS");
    addOrder(container, 1, xray, "PATDATIMPORT", QStringLiteral("Müller"), QStringLiteral("Jürgen"));
    addOrder(container, 2, sidexis, "MMOINFEXPORT", QStringLiteral("Schneider-Hohenstein"), QStringLiteral("Anna-Lena"));
    addOrder(container, 3, xray, "MMOINFEXPORT_READY", QStringLiteral("Weber"), QStringLiteral("Klaus"));
    addOrder(container, 4, xray, "MMOEXPORT_READY", QStringLiteral("Fischer"), QStringLiteral("Sabine"));
    addOrder(container, 5, sidexis, "MMOEXPORT_READY", QStringLiteral("Wagner"), QStringLiteral("Thomas"));
    addOrder(container, 6, xray, "MMOEXPORT_DELETE", QStringLiteral("Becker"), QStringLiteral("Monika"));
    addOrder(container, 7, xray, "DONE", QStringLiteral("Hoffmann"), QStringLiteral("Peter"));
    addOrder(container, 8, xray, "PATDATIMPORT", QStringLiteral("Schäfer"), QStringLiteral("Ursula"));
    addOrder(container, 9, sidexis, "PATDATIMPORT", QStringLiteral("Koch"), QStringLiteral("Stefan"));
    addOrder(container, 10, xray, "MMOINFEXPORT", QStringLiteral("Richter"), QStringLiteral("Helga"));
    addOrder(container, 11, xray, "MMOEXPORT_READY", QStringLiteral("Klein"), QStringLiteral("Wolfgang"));
    addOrder(container, 12, xray, "PATDATIMPORT", QStringLiteral("Wolf"), QStringLiteral("Gisela"));
    addOrder(container, 13, sidexis, "MMOINFEXPORT", QStringLiteral("Neumann"), QStringLiteral("Dieter"));
    QCoro::waitFor(container.database().patientDao().updateHidden(
        QStringLiteral("6f1c3a2e-0000-4000-8000-%1").arg(13, 12, 10, QLatin1Char('0'))));
}

void addErrors(ServiceContainer &container)
{
    const auto key = [](int number) { return QStringLiteral("6f1c3a2e-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')); };
    QCoro::waitFor(container.database().patientDao().setError(
        key(1), QStringLiteral("[3] Patient konnte nicht an das Röntgensystem übergeben werden: Das Austauschprogramm "
                               "meldet, dass der Patient bereits in einer anderen Aufnahme geöffnet ist.")));
    QCoro::waitFor(container.database().patientDao().setError(key(3), QStringLiteral("BVS XRAY1 nicht konfiguriert")));
}

bool save(QWidget &window, const QDir &folder, const QString &name)
{
    // Pages fill themselves from the store's watch streams: give them a moment.
    QTest::qWait(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots DIR\n");
        return 64;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", argv[1]);
        return 73;
    }

    QTemporaryDir fixture;
    ServiceContainer container{DataLayout(fixture.path())};
    // The log page shows a log of its own, as a practice would have it after a few minutes.
    if (QCoro::waitFor(initializeLog(fixture.path()))) {
        LogService::i(QStringLiteral("ProcessingService started (interval: 5s)"));
        LogService::d(QStringLiteral("Patient 6f1c3a2e-0000-4000-8000-000000000001 → MMOEXPORT_READY"));
        LogService::w(QStringLiteral("SidexisInboxService: Ausgangspostfach nicht erreichbar: \\\\server\\ausgang.sdx"));
        LogService::e(QStringLiteral("MMOEXPORT unexpected error"), QStringLiteral("Cannot rename C:/Temp/IMG1.png"));
        LogService::i(QStringLiteral("Velmora startup complete"));
        LogService::flush();
    }
    struct NoFolderOpener : FolderOpener
    {
        void open(const QString &) override {}
    } folders;
    const ShellPages pages(container, folders);
    const auto build = [&pages](int index, AppShell::RestartOperation restart, QWidget *parent) {
        return pages.build(index, std::move(restart), parent);
    };
    const QList<QSize> sizes = {QSize(1024, 640), QSize(1600, 900)};
    const auto suffixOf = [](QSize size) { return QStringLiteral("-%1x%2").arg(size.width()).arg(size.height()); };
    NavigationIndex &navigation = container.navigationIndex();
    // Runs `shots` on a ready shell of each size, on the overview page.
    const auto withShell = [&](const std::function<bool(LumoraApp &, const QString &)> &shots) {
        bool done = true;
        for (const QSize size : sizes) {
            navigation.setValue(AppShell::Home);
            LumoraApp app({succeed, [](ShellState *) { return succeed(); }}, navigation, [] {}, build);
            app.show();
            app.shell()->resize(size);
            if (!QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000)) {
                std::fprintf(stderr, "screenshots: the shell did not get ready\n");
                return false;
            }
            done = shots(app, suffixOf(size)) && done;
        }
        return done;
    };

    bool ok = true;
    {
        QObject gate;
        NavigationIndex splashNavigation;
        LumoraApp splash({succeed, [&gate](ShellState *) { return never(&gate); }}, splashNavigation);
        splash.show();
        (void)QTest::qWaitForWindowExposed(splash.shell());
        ok = save(*splash.shell(), folder, QStringLiteral("splash")) && ok;
    }

    ok = withShell([&](LumoraApp &app, const QString &suffix) {
        return save(*app.shell(), folder, QStringLiteral("home-empty") + suffix);
    }) && ok;
    {
        ControlGallery gallery;
        gallery.resize(1024, 900);
        gallery.show();
        ok = save(gallery, folder, QStringLiteral("gallery")) && ok;
    }

    addSystem(container, QStringLiteral("XRAY1"), QStringLiteral("Röntgen Praxisraum 1"), std::nullopt, false);
    addSystem(container, QStringLiteral("CARESTREAM"), QStringLiteral("Carestream CS 8100 (OPG)"),
              QStringLiteral("vdds"), true);
    addSystem(container, QStringLiteral("SIDEXIS"), QStringLiteral("Sidexis"), QStringLiteral("slida"), false);
    addOrders(container);
    ok = withShell([&](LumoraApp &app, const QString &suffix) {
        return save(*app.shell(), folder, QStringLiteral("home-no-errors") + suffix);
    }) && ok;

    addErrors(container);
    ok = withShell([&](LumoraApp &app, const QString &suffix) {
        AppShell &shell = *app.shell();
        bool saved = true;
        for (int index = AppShell::Home; index <= AppShell::Settings; ++index) {
            if (index == AppShell::Documentation)
                continue;
            navigation.setValue(index);
            saved = save(shell, folder, QStringLiteral("page-%1").arg(index) + suffix) && saved;
        }
        navigation.setValue(AppShell::Home);
        shell.navigationPane()->menuButton()->click();
        saved = save(shell, folder, QStringLiteral("navigation-expanded") + suffix) && saved;
        shell.navigationPane()->menuButton()->click();

        app.state()->setApiStartError(QStringLiteral(
            "REST-API konnte nicht auf Port 19812 gestartet werden – Port bereits belegt (läuft noch eine andere "
            "Velmora-Instanz?). Details: The bound address is already in use"));
        app.state()->setBanner({QStringLiteral("Jürgen Müller: MMOEXPORT timeout: BVS did not set READY=1 within 60s"),
                                BannerSeverity::error});
        saved = save(shell, folder, QStringLiteral("bars-error") + suffix) && saved;
        app.state()->setBanner({QStringLiteral("SIDEXIS Ausgangspostfach nicht erreichbar: \\\\server\\sidexis\\ausgang.sdx"),
                                BannerSeverity::warning});
        return save(shell, folder, QStringLiteral("bars-warning") + suffix) && saved;
    }) && ok;
    return ok ? 0 : 1;
}
