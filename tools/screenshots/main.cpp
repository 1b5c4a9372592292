// Writes PNG pictures of the window's states at two window sizes, offscreen:
//   screenshots DIR
// The shell runs with start-up steps that succeed at once, its pages on a fixture store in a
// temporary folder; bars are set directly.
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
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/icon_label_button.h"
#include "core/widgets/toggle_switch.h"
#include "data/database/daos/patient_dao.h"
#include "data/database/daos/system_dao.h"
#include "features/orders/order_list_view.h"
#include "features/orders/patients_list_model.h"
#include "features/orders/patients_list_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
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

struct FixtureOrder
{
    const char *key;
    const char *state;
    const char *bvs;
    const char *lastname;
    const char *firstname;
    int hoursAgo;
    const char *error = nullptr;
    const char *imagetype = nullptr;
    const char *hinweis = nullptr;
    bool hidden = false;
    bool portrait = false;
};

QByteArray portraitBytes()
{
    // A soft gradient with a head-like circle: a stand-in photo, decoded like a real one.
    QImage image(240, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, 0, 320);
    background.setColorAt(0, QColor(0x9F, 0xB8, 0xD6));
    background.setColorAt(1, QColor(0x45, 0x4C, 0x99));
    painter.fillRect(image.rect(), background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF1, 0xD3, 0xBC));
    painter.drawEllipse(QPointF(120, 130), 60, 72);
    painter.drawEllipse(QPointF(120, 330), 110, 90);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void addOrders(ServiceContainer &container)
{
    const FixtureOrder orders[] = {
        {"o1", "PATDATIMPORT", "XRAY1", "Müller", "Jürgen", 1, nullptr, "OPG", "Bitte mit Aufbissschiene", false, true},
        {"o2", "MMOINFEXPORT", "XRAY1", "Schneider", "Anna-Lena", 2},
        {"o3", "MMOINFEXPORT", "XRAY1", "Weber", "Thomas", 3,
         "Exception: [STAGE3_TIMEOUT] MMOINFEXPORT timeout: BVS did not set READY=1 within 60s"},
        {"o4", "MMOINFEXPORT_READY", "SIDEXIS", "Fischer", "Marie", 5, nullptr, "Zahnfilm"},
        {"o5", "MMOEXPORT_READY", "XRAY1", "Becker", "Paul", 26},
        {"o6", "PATDATIMPORT", "XRAY1", "Schäfer-Hohenberger", "Leonhard-Maximilian Friedrich", 30, nullptr, "DVT",
         "Implantatplanung Regio 36, Bohrschablone liegt bei, bitte vor der Aufnahme Rücksprache mit Dr. Albers"},
        {"o7", "PATDATIMPORT", "SIDEXIS", "Koch", "Emma", 40},
        {"o8", "DONE", "XRAY1", "Hoffmann", "Sophie", 50},
        {"o9", "MMOEXPORT_DELETE", "SIDEXIS", "Wagner", "Lukas", 4, nullptr, nullptr, nullptr, true},
        {"o10", "ARCHIVIERT", "XRAY1", "Richter", "Ida", 60},
    };
    const QDateTime now = QDateTime::currentDateTime();
    for (const FixtureOrder &fixture : orders) {
        const QString key = QString::fromLatin1(fixture.key);
        const int seed = static_cast<int>(qHash(key) % 9000);
        PartialPatient order;
        order.pkUuid = key;
        order.state = QString::fromLatin1(fixture.state);
        order.bvs = QString::fromLatin1(fixture.bvs);
        order.patid = QString::number(101000 + seed);
        order.lastname = QString::fromUtf8(fixture.lastname);
        order.firstname = QString::fromUtf8(fixture.firstname);
        order.birthday = QDateTime(QDate(1960 + seed % 50, 1 + seed % 12, 1 + seed % 28), QTime(0, 0));
        order.createdAt = now.addSecs(-3600LL * fixture.hoursAgo);
        if (fixture.hoursAgo > 24)
            order.date = now.addDays(-2);
        if (fixture.error)
            order.errortext = QString::fromUtf8(fixture.error);
        if (fixture.imagetype)
            order.imagetype = QString::fromUtf8(fixture.imagetype);
        if (fixture.hinweis)
            order.hinweis = QString::fromUtf8(fixture.hinweis);
        order.hidden = fixture.hidden;
        if (fixture.portrait)
            order.portrait = portraitBytes();
        QCoro::waitFor(container.database().patientDao().insertPatient(order));
    }
}

/// The window with the pop-up menus drawn where they are, since each is a window of its own.
QPixmap withPopups(QWidget &window, const QList<QWidget *> &popups)
{
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    for (QWidget *popup : popups) {
        if (popup && popup->isVisible())
            painter.drawPixmap(window.mapFromGlobal(popup->pos()), popup->grab());
    }
    return shot;
}

bool savePixmap(const QPixmap &pixmap, const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!pixmap.save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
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

/// The orders page in its states: a selection of three, hidden orders shown, a filter, the
/// empty state, both dialogs and a card's menu.
bool saveOrders(AppShell &shell, NavigationIndex &navigation, const QDir &folder, const QString &suffix)
{
    navigation.setValue(AppShell::Orders);
    QTest::qWait(300);
    auto *screen = qobject_cast<PatientsListScreen *>(shell.currentPage());
    if (!screen) {
        std::fprintf(stderr, "screenshots: the orders page is not there\n");
        return false;
    }
    bool ok = true;
    const auto rowOf = [screen](const char *key) {
        const QList<Patient> &shown = screen->model()->displayed();
        for (int row = 0; row < shown.size(); ++row) {
            if (shown.at(row).pkUuid == QLatin1String(key))
                return row;
        }
        return -1;
    };
    screen->_tapSelect(rowOf("o1"), Qt::NoModifier);
    screen->_tapSelect(rowOf("o3"), Qt::ShiftModifier);
    ok = save(shell, folder, QStringLiteral("orders-selection") + suffix) && ok;

    screen->sendButton()->click();
    QTest::qWait(100);
    if (ConfirmDialog *dialog = screen->openDialog()) {
        ok = save(*dialog, folder, QStringLiteral("orders-conflict-dialog") + suffix) && ok;
        dialog->reject();
    }
    QTest::qWait(50);
    screen->deleteButton()->click();
    QTest::qWait(100);
    if (ConfirmDialog *dialog = screen->openDialog()) {
        ok = save(*dialog, folder, QStringLiteral("orders-delete-dialog") + suffix) && ok;
        dialog->reject();
    }
    QTest::qWait(50);

    screen->_showMenu(rowOf("o2"), screen->listView()->menuPosition(rowOf("o2")));
    QTest::qWait(100);
    if (QMenu *menu = screen->openMenu()) {
        QMenu *targets = menu->actions().first()->menu();
        menu->setActiveAction(menu->actions().first());
        targets->popup(menu->mapToGlobal(QPoint(-targets->sizeHint().width() + 4, 0)));
        QTest::qWait(300);
        ok = savePixmap(withPopups(shell, {menu, targets}), folder, QStringLiteral("orders-menu") + suffix) && ok;
        menu->close();
        targets->close();
    }

    screen->showHiddenSwitch()->click();
    ok = save(shell, folder, QStringLiteral("orders-hidden-shown") + suffix) && ok;
    // The end of the list: done orders and one whose state no step knows.
    screen->listView()->scrollToBottom();
    ok = save(shell, folder, QStringLiteral("orders-list-end") + suffix) && ok;
    const int sidexis = screen->filterBox()->findData(QStringLiteral("SIDEXIS"));
    screen->filterBox()->setCurrentIndex(sidexis);
    Q_EMIT screen->filterBox()->activated(sidexis);
    ok = save(shell, folder, QStringLiteral("orders-filter") + suffix) && ok;
    const int empty = screen->filterBox()->findData(QStringLiteral("CARESTREAM"));
    screen->filterBox()->setCurrentIndex(empty);
    Q_EMIT screen->filterBox()->activated(empty);
    ok = save(shell, folder, QStringLiteral("orders-empty") + suffix) && ok;
    return ok;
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
    addSystem(container, QStringLiteral("XRAY1"), QStringLiteral("Röntgen Praxisraum 1"), std::nullopt, false);
    addSystem(container, QStringLiteral("CARESTREAM"), QStringLiteral("Carestream CS 8100 (OPG)"),
              QStringLiteral("vdds"), true);
    addSystem(container, QStringLiteral("SIDEXIS"), QStringLiteral("Sidexis"), QStringLiteral("slida"), false);
    addOrders(container);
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

    bool ok = true;
    {
        QObject gate;
        NavigationIndex navigation;
        LumoraApp splash({succeed, [&gate](ShellState *) { return never(&gate); }}, navigation);
        splash.show();
        (void)QTest::qWaitForWindowExposed(splash.shell());
        ok = save(*splash.shell(), folder, QStringLiteral("splash")) && ok;
    }

    for (const QSize size : {QSize(1024, 640), QSize(1600, 900)}) {
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        NavigationIndex navigation;
        LumoraApp app({succeed, [](ShellState *) { return succeed(); }}, navigation, [] {}, build);
        app.show();
        AppShell &shell = *app.shell();
        shell.resize(size);
        if (!QTest::qWaitFor([&app] { return app.state()->isReady(); }, 5000)) {
            std::fprintf(stderr, "screenshots: the shell did not get ready\n");
            return 1;
        }
        for (int index = AppShell::Home; index <= AppShell::Settings; ++index) {
            if (index == AppShell::Documentation)
                continue;
            navigation.setValue(index);
            ok = save(shell, folder, QStringLiteral("page-%1").arg(index) + suffix) && ok;
        }
        ok = saveOrders(shell, navigation, folder, suffix) && ok;

        navigation.setValue(AppShell::Home);
        shell.navigationPane()->menuButton()->click();
        ok = save(shell, folder, QStringLiteral("navigation-expanded") + suffix) && ok;
        shell.navigationPane()->menuButton()->click();

        app.state()->setApiStartError(QStringLiteral(
            "REST-API konnte nicht auf Port 19812 gestartet werden – Port bereits belegt (läuft noch eine andere "
            "Velmora-Instanz?). Details: The bound address is already in use"));
        app.state()->setBanner({QStringLiteral("Jürgen Müller: MMOEXPORT timeout: BVS did not set READY=1 within 60s"),
                                BannerSeverity::error});
        ok = save(shell, folder, QStringLiteral("bars-error") + suffix) && ok;
        app.state()->setBanner({QStringLiteral("SIDEXIS Ausgangspostfach nicht erreichbar: \\\\server\\sidexis\\ausgang.sdx"),
                                BannerSeverity::warning});
        ok = save(shell, folder, QStringLiteral("bars-warning") + suffix) && ok;
    }
    return ok ? 0 : 1;
}
