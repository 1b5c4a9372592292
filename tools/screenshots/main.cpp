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
#include "core/platform/auto_updater.h"
#include "core/platform/file_picker.h"
#include "core/platform/folder_opener.h"
#include "core/platform/url_opener.h"
#include "core/services/settings_service.h"
#include "core/widgets/equal_tab_bar.h"
#include "core/widgets/icon_label_button.h"
#include "core/widgets/info_bar.h"
#include "core/widgets/toast_manager.h"
#include "data/database/app_database.h"
#include "data/database/daos/patient_dao.h"
#include "data/database/daos/settings_dao.h"
#include "data/database/daos/system_dao.h"
#include "features/settings/about_card.h"
#include "features/settings/allgemein_tab.h"
#include "features/settings/path_field.h"
#include "features/settings/pfade_tab.h"
#include "features/settings/service_tab.h"
#include "features/settings/settings_screen.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLineEdit>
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

/// Offers a newer version on every check, without a network.
class NewerVersionUpdater : public AutoUpdater
{
public:
    void setFeedUrl(QUrl) override {}
    void setScheduledCheckInterval(std::chrono::seconds) override {}
    QCoro::Task<Result<UpdateCheck>> checkNow() override
    {
        co_return Ok(UpdateCheck{.currentVersion = QStringLiteral(VELMORA_VERSION),
                                 .latestVersion = QStringLiteral("0.2.0"),
                                 .downloadUrl = QUrl(QStringLiteral("https://updates.velmora.de/Velmora-0.2.0.msi")),
                                 .updateAvailable = true});
    }
};

struct NoFilePicker : FilePicker
{
    QCoro::Task<std::optional<QString>> pickFile(QString, QString, QStringList, QWidget *) override
    {
        co_return std::nullopt;
    }
};

struct NoUrlOpener : UrlOpener
{
    void open(const QUrl &) override {}
};

bool save(QWidget &window, const QDir &folder, const QString &name);

/// The settings page's tabs and states: the update offer, the marks of an existing and a
/// missing mailbox, the key hidden and shown, the result bars and the restart under way.
bool saveSettingsPages(AppShell &shell, const QDir &folder, const QString &suffix)
{
    auto *screen = qobject_cast<SettingsScreen *>(shell.currentPage());
    if (!screen || !QTest::qWaitFor([screen] { return screen->isLoaded(); }, 5000)) {
        std::fprintf(stderr, "screenshots: the settings page did not load\n");
        return false;
    }
    bool ok = true;
    screen->allgemeinTab()->aboutCard()->updateButton()->click();
    (void)QTest::qWaitFor([screen] { return screen->allgemeinTab()->outcomeBar() != nullptr; }, 5000);
    ok = save(shell, folder, QStringLiteral("settings-information") + suffix) && ok;

    screen->tabBar()->setCurrentIndex(1);
    ok = save(shell, folder, QStringLiteral("settings-vdds") + suffix) && ok;

    screen->tabBar()->setCurrentIndex(2);
    PfadeTab *paths = screen->pfadeTab();
    (void)QTest::qWaitFor([paths] {
        return paths->inboxField()->status() != PathCheck::Status::Unknown
               && paths->outboxField()->status() != PathCheck::Status::Unknown;
    }, 5000);
    ok = save(shell, folder, QStringLiteral("settings-sidexis") + suffix) && ok;

    screen->tabBar()->setCurrentIndex(3);
    ok = save(shell, folder, QStringLiteral("settings-service") + suffix) && ok;
    screen->serviceTab()->revealButton()->click();
    ok = save(shell, folder, QStringLiteral("settings-service-key-shown") + suffix) && ok;
    screen->serviceTab()->restartButton()->click();
    ok = save(shell, folder, QStringLiteral("settings-service-restarting") + suffix) && ok;

    screen->saveButton()->click();
    (void)QTest::qWaitFor([screen] { return !screen->toasts()->toasts().isEmpty(); }, 5000);
    ok = save(shell, folder, QStringLiteral("settings-saved") + suffix) && ok;
    for (InfoBar *toast : screen->toasts()->toasts())
        toast->closeButton()->click();
    screen->toasts()->show(Theme::Severity::Error, QStringLiteral("Fehler beim Speichern"),
                           QStringLiteral("[DATABASE_ERROR] database is locked"));
    ok = save(shell, folder, QStringLiteral("settings-save-failed") + suffix) && ok;
    return ok;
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
    NewerVersionUpdater updater;
    NoFilePicker picker;
    NoUrlOpener urls;
    const ShellPages pages(container, folders, SettingsPlatform{updater, picker, urls},
                           ProductInfo{QStringLiteral(VELMORA_VERSION), QUrl(), QUrl(QStringLiteral(VELMORA_MAKER_URL))});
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
            // A restart that lasts as long as the pictures of this size are taken.
            QObject restartGate;
            LumoraApp app({succeed, [](ShellState *) { return succeed(); }, [&restartGate] { return never(&restartGate); }},
                          navigation, [] {}, build);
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

    // The Sidexis inbox exists, its outbox does not: one green and one red mark.
    const QString inbox = QDir::toNativeSeparators(fixture.filePath(QStringLiteral("sidexis.sdx")));
    QFile(inbox).open(QIODevice::WriteOnly);
    {
        PartialSystem sidexis;
        sidexis.pkUuid = QStringLiteral("sys-SIDEXIS");
        sidexis.bvs = QStringLiteral("SIDEXIS");
        sidexis.name = QStringLiteral("Sidexis");
        sidexis.patdatimport = inbox;
        sidexis.mmoexport = QDir::toNativeSeparators(fixture.filePath(QStringLiteral("ausgang/quillon.sdx")));
        QCoro::waitFor(container.database().systemDao().upsert(sidexis));
        PartialSetting setting;
        setting.stationName = QStringLiteral("EMPFANG-1");
        setting.apiKey = QStringLiteral("q7-praxis-muster");
        setting.scanoraInterface = QStringLiteral("C:\\Scanora\\vdds_interface.ini");
        setting.searchDayOffset = 30;
        QCoro::waitFor(container.settingsService().save(setting));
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
            if (index == AppShell::Settings)
                saved = saveSettingsPages(shell, folder, suffix) && saved;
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
