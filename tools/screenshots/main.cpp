// Writes PNG pictures of the window's states at two window sizes, offscreen:
//   screenshots DIR
// or, with --fitted, at the size the window starts with on the screen it is given (the
// offscreen platform's screen and QT_SCALE_FACTOR; scripts/screenshots --scales sets both):
//   screenshots --fitted DIR
// The shell runs with start-up steps that succeed at once, its pages on a fixture store in a
// temporary folder; bars are set directly.
#include "control_gallery.h"

#include "ui/app/already_running_notice.h"
#include "ui/app/app_shell.h"
#include "ui/app/lumora_app.h"
#include "ui/app/navigation_index.h"
#include "ui/app/navigation_pane.h"
#include "ui/app/service_container.h"
#include "ui/app/service_startup.h"
#include "ui/app/shell_pages.h"
#include "ui/app/shell_state.h"
#include "ui/app/tray_icon.h"
#include "ui/app/window_close_guard.h"
#include "ui/app/window_fit.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/auto_updater.h"
#include "ui/platform/file_picker.h"
#include "ui/platform/folder_opener.h"
#include "ui/platform/url_opener.h"
#include "workflow/reachability_service.h"
#include "workflow/settings_service.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/drop_down.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/tab_bar.h"
#include "ui/widgets/toast_manager.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/view_preferences.h"
#include "store/database/app_database.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/settings_dao.h"
#include "store/database/daos/system_dao.h"
#include "ui/features/admin/log_records_model.h"
#include "ui/features/admin/log_viewer_screen.h"
#include "ui/features/orders/order_card.h"
#include "ui/features/orders/order_card_delegate.h"
#include "ui/features/orders/order_card_layout.h"
#include "ui/features/orders/order_list_view.h"
#include "ui/features/orders/patients_list_model.h"
#include "ui/features/orders/patients_list_screen.h"
#include "ui/features/settings/about_card.h"
#include "ui/features/settings/allgemein_tab.h"
#include "ui/features/settings/licenses_card.h"
#include "ui/features/settings/path_field.h"
#include "ui/features/settings/pfade_tab.h"
#include "ui/features/settings/service_tab.h"
#include "ui/features/settings/settings_screen.h"
#include "ui/features/settings/vdds_tab.h"
#include "ui/features/systems/systems_screen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <cstdio>

namespace {

// Without a co_await the task is already finished when the call returns, so a start-up step made
// of it takes no time.
QCoro::Task<Result<void>> succeed()
{
    co_return Ok();
}

// Ends at once like succeed(), but with an error; its text is what the failed start-up has to
// show.
QCoro::Task<Result<void>> failLocked()
{
    co_return Err(AppError(QStringLiteral("database is locked")));
}

// The task hangs until the gate is destroyed, so the gate decides how long a step lasts. Callers
// declare the gate before the LumoraApp that uses it: the app is then destroyed first, and the
// step cannot complete while the app is still there.
QCoro::Task<Result<void>> never(QObject *gate)
{
    // Keeps the splash up: the gate is never opened.
    co_await qCoro(gate, &QObject::destroyed);
    co_return Ok();
}

// Narrows the result to a bool for the caller. The folder is taken by value because a coroutine
// keeps its parameters in its own frame, where a reference could outlive the string it names.
QCoro::Task<bool> initializeLog(QString dataDirectory)
{
    const Result<void> initialized = co_await LogService::initialize(dataDirectory);
    co_return initialized.isOk();
}

// Waits for the write to end, so the next step finds the row. The key is made from bvs: XRAY1
// gives sys-XRAY1. The upserts written out in main use keys of the same form and so reach the same
// rows.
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

// One row of the fixture table. Plain C strings keep it a literal type, so the table can be
// constexpr. The members with defaults stand last, which lets a row end as soon as the rest is
// ordinary. Names, hints and errors are read as UTF-8.
struct FixtureOrder
{
    const char *key;
    const char *state;
    const char *bvs;
    const char *lastname;
    const char *firstname;
    // Age in hours, counted back from the moment addOrders runs. More than 24 also gives the order
    // a date of its own.
    int hoursAgo;
    // Null means no error. addOrders leaves this member aside; addErrors writes it later.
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
    // The centre lies 10 pixels below the picture's edge, so only the upper part shows, from 330 -
    // 90 = 240 down: the shoulders under the head.
    painter.drawEllipse(QPointF(120, 330), 110, 90);
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Orders in every state, one hidden, one with a portrait, long texts; two get an error
/// later (addErrors), so the overview is seen with and without errors.
constexpr FixtureOrder FixtureOrders[] = {
        {"o1", "PATDATIMPORT", "XRAY1", "Müller", "Jürgen", 1, nullptr, "OPG", "Bitte mit Aufbissschiene", false, true},
        {"o2", "MMOINFEXPORT", "XRAY1", "Schneider", "Anna-Lena", 2,
         "Exception: MMOINFEXPORT unexpected error: program \"C:\\Program Files\\Röntgen\\mmoinfexport.exe\" could "
         "not be started: Process failed to start: Das System kann die angegebene Datei nicht finden."},
        {"o3", "MMOINFEXPORT", "XRAY1", "Weber", "Thomas", 3,
         "Exception: [STAGE3_TIMEOUT] MMOINFEXPORT timeout: BVS did not set READY=1 within 60s"},
        {"o4", "MMOINFEXPORT_READY", "SIDEXIS", "Fischer", "Marie", 5, nullptr, "Zahnfilm"},
        {"o5", "MMOEXPORT_READY", "XRAY1", "Becker", "Paul", 26},
        {"o6", "PATDATIMPORT", "XRAY1", "Schäfer-Hohenberger", "Leonhard-Maximilian Friedrich", 30,
         "[STAGE1_BVS_ERROR] Patient konnte nicht übernommen werden: Das Austauschprogramm meldet, dass der "
         "Patient bereits in einer anderen Aufnahme geöffnet ist.",
         "DVT",
         "Implantatplanung Regio 36, Bohrschablone liegt bei, bitte vor der Aufnahme Rücksprache mit Dr. Albers"},
        {"o7", "PATDATIMPORT", "SIDEXIS", "Koch", "Emma", 40,
         "[SIDEXIS_SEND_ERROR] Auftrag konnte nicht in das Eingangspostfach geschrieben werden.\nPfad: "
         "\\\\praxis-server\\sidexis\\eingang\\sidexis.sdx – Zugriff verweigert (Fehler 5). Bitte Freigabe und "
         "Berechtigungen des Kontos prüfen. Der Auftrag wird beim nächsten Durchlauf erneut gesendet und bleibt bis "
         "dahin bei den Patientendaten."},
        {"o8", "DONE", "XRAY1", "Hoffmann", "Sophie", 50},
        {"o9", "MMOEXPORT_DELETE", "SIDEXIS", "Wagner", "Lukas", 4, nullptr, nullptr, nullptr, true},
        {"o10", "ARCHIVIERT", "XRAY1", "Richter", "Ida", 60},
};

/// Stores the fixture orders without their errors.
void addOrders(ServiceContainer &container)
{
    // Read once, so that the ages of the orders differ by exactly the hours in the table.
    const QDateTime now = QDateTime::currentDateTime();
    for (const FixtureOrder &fixture : FixtureOrders) {
        const QString key = QString::fromLatin1(fixture.key);
        // A number from 0 to 8999 taken from the key alone, so an order's made-up data does not
        // depend on its place in the table. A seed of 1234 gives the patient number 102234 and,
        // with the remainders 34, 10 and 2, the birthday 3 November 1994.
        const int seed = static_cast<int>(qHash(key) % 9000);
        PartialPatient order;
        order.pkUuid = key;
        order.state = QString::fromLatin1(fixture.state);
        order.bvs = QString::fromLatin1(fixture.bvs);
        order.patid = QString::number(101000 + seed);
        order.lastname = QString::fromUtf8(fixture.lastname);
        order.firstname = QString::fromUtf8(fixture.firstname);
        // The day ends at 28, so each combination is a real date, February included.
        order.birthday = QDateTime(QDate(1960 + seed % 50, 1 + seed % 12, 1 + seed % 28), QTime(0, 0));
        order.createdAt = now.addSecs(-3600LL * fixture.hoursAgo);
        // Holds for the orders aged 26, 30, 40, 50 and 60 hours; the younger ones keep the field
        // unset.
        if (fixture.hoursAgo > 24)
            order.date = now.addDays(-2);
        // A null pointer leaves the field unset, which is not the same as storing an empty text.
        if (fixture.imagetype)
            order.imagetype = QString::fromUtf8(fixture.imagetype);
        if (fixture.hinweis)
            order.hinweis = QString::fromUtf8(fixture.hinweis);
        order.hidden = fixture.hidden;
        if (fixture.portrait)
            order.portrait = portraitBytes();
        // Each insert is waited for, so the orders enter the store one after the other and all are
        // there when the function returns.
        QCoro::waitFor(container.database().patientDao().insertPatient(order));
    }
}

/// Records the fixture orders' errors, as the processing loop would.
void addErrors(ServiceContainer &container)
{
    // Needs the rows of addOrders, since it addresses them by key. main takes the overview's
    // picture without errors between the two calls.
    for (const FixtureOrder &fixture : FixtureOrders) {
        // True for o2, o3, o6 and o7.
        if (fixture.error) {
            QCoro::waitFor(container.database().patientDao().setError(QString::fromLatin1(fixture.key),
                                                                      QString::fromUtf8(fixture.error)));
        }
    }
}

/// The window with the pop-up menus drawn where they are, since each is a window of its own.
QPixmap withPopups(QWidget &window, const QList<QWidget *> &popups)
{
    // grab() draws the window and its children only. The picture keeps the screen's scale factor,
    // so the positions below can stay in logical pixels.
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    for (QWidget *popup : popups) {
        // Null and hidden entries are skipped, so callers may pass whatever they found. A pop-up's
        // pos() is in screen coordinates and is turned into the window's before drawing.
        if (popup && popup->isVisible())
            painter.drawPixmap(window.mapFromGlobal(popup->pos()), popup->grab());
    }
    return shot;
}

// For pictures already composed, such as those of withPopups. Unlike save() it does not wait or
// handle events, so a pop-up must be up and drawn before the pixmap is made. A written path goes
// to standard output, a failure to standard error.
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

/// Offers a newer version on every check, without a network.
class NewerVersionUpdater : public AutoUpdater
{
public:
    // The address and the interval are dropped: there is nothing to fetch and no timer to run.
    void setFeedUrl(QUrl) override {}
    void setScheduledCheckInterval(std::chrono::seconds) override {}
    QCoro::Task<Result<UpdateCheck>> checkNow() override
    {
        // The answer is ready at once and the same each time, so the click on the update button in
        // saveSettingsPages leads to the offer.
        co_return Ok(UpdateCheck{.currentVersion = QStringLiteral(VELMORA_VERSION),
                                 .latestVersion = QStringLiteral("0.2.0"),
                                 .downloadUrl = QUrl(QStringLiteral("https://updates.velmora.de/Velmora-0.2.0.msi")),
                                 .updateAvailable = true});
    }
};

// Answers each request with no file and opens no dialog, which would wait for a user who is not
// there.
struct NoFilePicker : FilePicker
{
    QCoro::Task<std::optional<QString>> pickFile(QString, QString, QStringList, QWidget *) override
    {
        co_return std::nullopt;
    }
};

// Swallows the address, so no picture can start a browser.
struct NoUrlOpener : UrlOpener
{
    void open(const QUrl &) override {}
};

// Declared ahead because saveSettingsPages uses it before its definition.
bool save(QWidget &window, const QDir &folder, const QString &name);

/// The settings page's tabs and states: the update offer, the marks of an existing and a
/// missing mailbox, the key hidden and shown, the result bars and the restart under way.
bool saveSettingsPages(AppShell &shell, const QDir &folder, const QString &suffix)
{
    // Expects the shell to be on the settings page already. The cast gives null on another page,
    // and the wait is then skipped. Without a loaded page none of the tabs below could be shown,
    // so this ends the series.
    auto *screen = qobject_cast<SettingsScreen *>(shell.currentPage());
    if (!screen || !QTest::qWaitFor([screen] { return screen->isLoaded(); }, 5000)) {
        std::fprintf(stderr, "screenshots: the settings page did not load\n");
        return false;
    }
    // Below, save() stands left of && so that it runs even after a failure: one picture that
    // cannot be written costs the result, not the pictures after it.
    bool ok = true;
    // The answer comes from NewerVersionUpdater. The wait for its bar is limited to five seconds
    // and its result dropped; if the bar stays away, the picture shows the page as it is.
    screen->allgemeinTab()->aboutCard()->updateButton()->click();
    (void)QTest::qWaitFor([screen] { return screen->allgemeinTab()->outcomeBar() != nullptr; }, 5000);
    ok = save(shell, folder, QStringLiteral("settings-information") + suffix) && ok;

    // The licence card below, scrolled into view, with a component other than the first.
    LicensesCard *licenses = screen->allgemeinTab()->licensesCard();
    (void)QTest::qWaitFor([licenses] { return licenses->isLoaded(); }, 5000);
    // The third component where there are more than two, else the first. With an empty list
    // nothing becomes current.
    licenses->componentList()->setCurrentRow(licenses->componentList()->count() > 2 ? 2 : 0);
    if (auto *scroll = screen->allgemeinTab()->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(licenses);
    ok = save(shell, folder, QStringLiteral("settings-licenses") + suffix) && ok;
    // Scrolls back, so the tab is left as it was found.
    if (auto *scroll = screen->allgemeinTab()->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(screen->allgemeinTab()->aboutCard());

    screen->tabBar()->setCurrentIndex(1);
    ok = save(shell, folder, QStringLiteral("settings-vdds") + suffix) && ok;
    // Keyboard focus goes only to a widget of the active window, and offscreen nobody clicks the
    // window to make it active.
    QApplication::setActiveWindow(&shell);
    // The reason matters as much as the focus: it tells the control that the keyboard brought it,
    // which a focus ring depends on.
    screen->tabBar()->setFocus(Qt::TabFocusReason);
    ok = save(shell, folder, QStringLiteral("settings-tabs-focused") + suffix) && ok;
    screen->vddsTab()->searchWindowBox()->setFocus(Qt::TabFocusReason);
    ok = save(shell, folder, QStringLiteral("settings-number-box-focused") + suffix) && ok;
    // Takes the focus mark away before the pictures of the next tabs.
    screen->vddsTab()->searchWindowBox()->clearFocus();

    // The marks appear once both paths have been checked. Unknown is the state before that, so the
    // wait ends when each field has left it, whichever way the check went.
    screen->tabBar()->setCurrentIndex(2);
    PfadeTab *paths = screen->pfadeTab();
    (void)QTest::qWaitFor([paths] {
        return paths->inboxField()->status() != PathCheck::Status::Unknown
               && paths->outboxField()->status() != PathCheck::Status::Unknown;
    }, 5000);
    ok = save(shell, folder, QStringLiteral("settings-sidexis") + suffix) && ok;

    screen->tabBar()->setCurrentIndex(3);
    ok = save(shell, folder, QStringLiteral("settings-service") + suffix) && ok;
    // The key stays readable in the pictures after this one.
    screen->serviceTab()->revealButton()->click();
    ok = save(shell, folder, QStringLiteral("settings-service-key-shown") + suffix) && ok;
    // The operation behind the button hangs on the restartGate of withShell, so the restart is
    // still under way when the picture is taken.
    screen->serviceTab()->restartButton()->click();
    ok = save(shell, folder, QStringLiteral("settings-service-restarting") + suffix) && ok;

    // Saves to the fixture's store; the toast that follows is the sign that the save has ended.
    screen->saveButton()->click();
    (void)QTest::qWaitFor([screen] { return !screen->toasts()->toasts().isEmpty(); }, 5000);
    ok = save(shell, folder, QStringLiteral("settings-saved") + suffix) && ok;
    // Clears the bar of the successful save, so the next picture has the failure alone.
    for (InfoBar *toast : screen->toasts()->toasts())
        toast->closeButton()->click();
    // Put up directly with a made-up text; no save fails here.
    screen->toasts()->show(Theme::Severity::Error, QStringLiteral("Fehler beim Speichern"),
                           QStringLiteral("[DATABASE_ERROR] database is locked"));
    ok = save(shell, folder, QStringLiteral("settings-save-failed") + suffix) && ok;
    return ok;
}

// Lets the window settle, draws it into a file and reports the path. The window need not be
// visible on a real screen. A name used twice overwrites the earlier picture, which is why the
// pictures taken per size carry a suffix.
bool save(QWidget &window, const QDir &folder, const QString &name)
{
    // Pages fill themselves from the store's watch streams: give them a moment.
    QTest::qWait(300);
    // Carries out pending deleteLater() calls, which processEvents() alone may leave waiting.
    // Otherwise closed bars or replaced pages could still be in the picture. The events handled
    // next let the layouts close the gaps.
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

/// The orders page while an imaging system is down: processing errors of five orders arriving
/// at once (three bars at most), a card whose error is broken over lines and cut, with its
/// tool tip, and a card whose meta line wraps.
template <typename RowOf>
bool saveOrdersUnderErrors(AppShell &shell, PatientsListScreen &screen, RowOf rowOf, const QDir &folder,
                           const QString &suffix)
{
    bool ok = true;
    for (const char *name : {"Jürgen Müller", "Anna-Lena Schneider", "Thomas Weber", "Emma Koch", "Paul Becker"}) {
        // Handed straight to the page, without going through the store, so the five messages come
        // without a pause between them.
        screen.showProcessingError({QString::fromUtf8(name),
                                    QStringLiteral("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set "
                                                   "READY=1 within 60s")});
    }
    ok = save(shell, folder, QStringLiteral("orders-toasts-stacked") + suffix) && ok;
    // The bars would otherwise lie over the pictures that follow.
    for (InfoBar *toast : screen.toasts()->toasts())
        toast->closeButton()->click();

    OrderListView *view = screen.listView();
    PatientsListModel *model = screen.model();
    // o7 is the order whose error has a line break and is far longer than a card has room for.
    const int broken = rowOf("o7");
    // The card has to be inside the viewport, since the tool tip's position is worked out from its
    // visible rectangle.
    view->scrollTo(model->index(broken), QAbstractItemView::PositionAtCenter);
    QTest::qWait(100);
    const QModelIndex index = model->index(broken);
    // The error text is painted by the delegate and is no widget of its own. Its place is found by
    // asking the delegate for the layout with the same rectangle, font and card data.
    const OrderCardLayout layout =
        view->cardDelegate()->cardLayout(view->visualRect(index), view->font(), OrderCard::of(index));
    // A third of the way into the error text and half way down, so well inside it. If the text
    // starts at 30 and is 300 wide, x is 130.
    const QPoint at(layout.error.left() + layout.error.width() / 3, layout.error.center().y());
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    // Item views handle tool tips through their viewport, so the event goes there, with the
    // position in the viewport's coordinates. Sending it by hand replaces a mouse resting on the
    // card.
    QCoreApplication::sendEvent(view->viewport(), &help);
    QTest::qWait(300);
    QList<QWidget *> tips;
    // The tool tip is a top-level widget of a class Qt does not make public, so it is found by its
    // class name.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tips.append(widget);
    }
    ok = savePixmap(withPopups(shell, tips), folder, QStringLiteral("orders-error-tooltip") + suffix) && ok;
    QToolTip::hideText();

    // o6 has the longest name and a long hint, which together make the meta line wrap.
    view->scrollTo(model->index(rowOf("o6")), QAbstractItemView::PositionAtCenter);
    ok = save(shell, folder, QStringLiteral("orders-meta-wrapped") + suffix) && ok;
    view->scrollToTop();
    return ok;
}

/// The log page as rows: an error's stack opened and selected, then narrowed by level and
/// a search.
bool saveLog(AppShell &shell, NavigationIndex &navigation, const QDir &folder, const QString &suffix)
{
    // The lines shown here were logged by main before any shell was built.
    navigation.setValue(AppShell::Log);
    auto *screen = qobject_cast<LogViewerScreen *>(shell.currentPage());
    // Null when the shell shows another page. Only a page that has finished loading has rows to
    // open.
    if (!screen || !QTest::qWaitFor([screen] { return !screen->isLoading(); }, 5000)) {
        std::fprintf(stderr, "screenshots: the log page is not there\n");
        return false;
    }
    QTest::qWait(100);
    bool ok = true;
    LogRecordsModel *model = screen->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex entry = model->index(row, 0);
        // Only an entry with a stack has child rows. Each of them is opened, but ClearAndSelect
        // leaves just the last one selected.
        if (model->rowCount(entry) > 0) {
            screen->entriesView()->expand(entry);
            screen->entriesView()->selectionModel()->select(
                entry, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    QTest::qWait(50);
    ok = save(shell, folder, QStringLiteral("log-entries") + suffix) && ok;
    // A click flips the filter, as it would for a user. The search that follows narrows the list
    // further, so the picture shows both at work.
    screen->levelButton(LogRecordFilter::Group::Debug)->click();
    // Typed key by key, so the field sends the signals of real input, which setting its text would
    // not do in full.
    QTest::keyClicks(screen->searchField(), QStringLiteral("sidexis"));
    QTest::qWait(50);
    ok = save(shell, folder, QStringLiteral("log-filtered") + suffix) && ok;
    return ok;
}

/// The orders page in its states: a selection of three, hidden orders shown, a filter, the
/// empty state, both dialogs and a card's menu; then the compact cards, with the hidden
/// orders and their acknowledged look.
bool saveOrders(AppShell &shell, NavigationIndex &navigation, ViewPreferences &preferences, const QDir &folder,
                const QString &suffix)
{
    // A page may already be open from main's loop; setting the index makes sure it is the orders
    // page that the cast below expects.
    navigation.setValue(AppShell::Orders);
    QTest::qWait(300);
    auto *screen = qobject_cast<PatientsListScreen *>(shell.currentPage());
    if (!screen) {
        std::fprintf(stderr, "screenshots: the orders page is not there\n");
        return false;
    }
    bool ok = true;
    // Finds an order by its key, since the model decides the order of the cards and filters move
    // them. The row is looked up anew for each use and not kept. An order that is not displayed
    // gives -1.
    const auto rowOf = [screen](const char *key) {
        const QList<Patient> &shown = screen->model()->displayed();
        for (int row = 0; row < shown.size(); ++row) {
            if (shown.at(row).pkUuid == QLatin1String(key))
                return row;
        }
        return -1;
    };
    screen->_tapSelect(rowOf("o1"), Qt::NoModifier);
    // Shift extends the selection from the card tapped before, so the cards between the two are
    // taken in as well.
    screen->_tapSelect(rowOf("o3"), Qt::ShiftModifier);
    ok = save(shell, folder, QStringLiteral("orders-selection") + suffix) && ok;

    screen->sendButton()->click();
    QTest::qWait(100);
    // Without a dialog the picture is left out and the result stays as it was. The same holds for
    // the two dialogs below.
    if (ConfirmDialog *dialog = screen->openDialog()) {
        ok = save(shell, folder, QStringLiteral("orders-conflict-dialog") + suffix) && ok;
        // Rejected, so that nothing is sent and the orders keep their states for the pictures to
        // come.
        dialog->reject();
    }
    QTest::qWait(50);
    screen->deleteButton()->click();
    QTest::qWait(100);
    if (ConfirmDialog *dialog = screen->openDialog()) {
        ok = save(shell, folder, QStringLiteral("orders-delete-dialog") + suffix) && ok;
        // Rejecting keeps the selected orders in the store; later pictures and the next window
        // size need them.
        dialog->reject();
    }
    QTest::qWait(50);
    // One order selected: the question names it.
    screen->_tapSelect(rowOf("o1"), Qt::NoModifier);
    screen->deleteButton()->click();
    QTest::qWait(100);
    if (ConfirmDialog *dialog = screen->openDialog()) {
        ok = save(shell, folder, QStringLiteral("orders-delete-one-dialog") + suffix) && ok;
        dialog->reject();
    }
    QTest::qWait(50);

    screen->_showMenu(rowOf("o2"), screen->listView()->menuPosition(rowOf("o2")));
    QTest::qWait(100);
    if (QMenu *menu = screen->openMenu()) {
        // The first entry opens a submenu. Both are put up by hand, because no mouse moves over
        // the entry to open it.
        QMenu *targets = menu->actions().first()->menu();
        menu->setActiveAction(menu->actions().first());
        // Placed to the left of the menu with an overlap of 4 pixels: a submenu 160 wide starts at
        // x = -156 and ends at 4.
        targets->popup(menu->mapToGlobal(QPoint(-targets->sizeHint().width() + 4, 0)));
        QTest::qWait(300);
        ok = savePixmap(withPopups(shell, {menu, targets}), folder, QStringLiteral("orders-menu") + suffix) && ok;
        // Both are closed, since the submenu was opened on its own.
        menu->close();
        targets->close();
    }

    // Runs while no filter is set and hidden orders are out of the list, so the orders it looks up
    // are displayed.
    ok = saveOrdersUnderErrors(shell, *screen, rowOf, folder, suffix) && ok;

    // Stays on for the pictures down to the empty state.
    screen->showHiddenSwitch()->click();
    ok = save(shell, folder, QStringLiteral("orders-hidden-shown") + suffix) && ok;
    // The end of the list: done orders and one whose state no step knows.
    screen->listView()->scrollToBottom();
    ok = save(shell, folder, QStringLiteral("orders-list-end") + suffix) && ok;
    // A search typed into the header: the list narrows, the count follows.
    QTest::keyClicks(screen->searchField(), QStringLiteral("sch"));
    ok = save(shell, folder, QStringLiteral("orders-search") + suffix) && ok;
    // Otherwise the search would go on narrowing the list together with the filter.
    screen->searchField()->clear();
    // Looked up by the code stored with the entry, not by its label.
    const int sidexis = screen->filterBox()->findData(QStringLiteral("SIDEXIS"));
    screen->filterBox()->setCurrentIndex(sidexis);
    // setCurrentIndex() does not emit activated(), which a combo box keeps for a choice by the
    // user. It is sent by hand so that the page reacts as to a real choice.
    Q_EMIT screen->filterBox()->activated(sidexis);
    ok = save(shell, folder, QStringLiteral("orders-filter") + suffix) && ok;
    // CARESTREAM is a system of the fixture, but no order belongs to it, so filtering by it leaves
    // no card.
    const int empty = screen->filterBox()->findData(QStringLiteral("CARESTREAM"));
    screen->filterBox()->setCurrentIndex(empty);
    Q_EMIT screen->filterBox()->activated(empty);
    ok = save(shell, folder, QStringLiteral("orders-empty") + suffix) && ok;

    // The page reads the choice when it opens.
    preferences.setCompactCards(true);
    // Going by way of Home makes the shell open the orders page anew, which also drops the filter
    // set above.
    navigation.setValue(AppShell::Home);
    navigation.setValue(AppShell::Orders);
    QTest::qWait(300);
    // Asked for again, since the page that screen points to was left and may no longer exist.
    if (auto *compact = qobject_cast<PatientsListScreen *>(shell.currentPage())) {
        ok = save(shell, folder, QStringLiteral("orders-compact") + suffix) && ok;
        compact->showHiddenSwitch()->click();
        QTest::qWait(300);
        compact->listView()->scrollToBottom();
        ok = save(shell, folder, QStringLiteral("orders-compact-hidden-shown") + suffix) && ok;
    } else {
        std::fprintf(stderr, "screenshots: the compact orders page is not there\n");
        ok = false;
    }
    // The preferences are shared by all sizes and by the pictures main takes afterwards, which
    // expect the normal cards.
    preferences.setCompactCards(false);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Still pictures: rings and pulses hold their first frame.
    Motion::setEnabled(false);
    // The option counts only as the first of exactly two arguments; the folder is the last
    // argument in both forms.
    const bool fitted = argc == 3 && qstrcmp(argv[1], "--fitted") == 0;
    if (argc != 2 && !fitted) {
        std::fprintf(stderr, "usage: screenshots [--fitted] DIR\n");
        // Exit codes: 64 for wrong arguments, 73 when the folder cannot be created, 1 when a
        // picture or a shell failed and 0 when all went well.
        return 64;
    }
    const char *folderName = argv[argc - 1];
    QDir folder(QString::fromLocal8Bit(folderName));
    // Creates the folder itself with any missing parents, and succeeds as well when it is there
    // already.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", folderName);
        return 73;
    }

    // Declared before the container, so it is destroyed after it: the folder is removed only when
    // nothing in it is in use any more.
    QTemporaryDir fixture;
    ServiceContainer container{DataLayout(fixture.path()), fixture.filePath(QStringLiteral("vdds_mmi.ini"))};
    // The log page shows a log of its own, as a practice would have it after a few minutes.
    if (QCoro::waitFor(initializeLog(fixture.path()))) {
        LogService::i(QStringLiteral("ProcessingService started (interval: 5s)"));
        LogService::d(QStringLiteral("Patient 6f1c3a2e-0000-4000-8000-000000000001 → MMOEXPORT_READY"));
        LogService::w(QStringLiteral("SidexisInboxService: Ausgangspostfach nicht erreichbar: \\\\server\\ausgang.sdx"));
        LogService::e(QStringLiteral("MMOEXPORT unexpected error"), QStringLiteral("Cannot rename C:/Temp/IMG1.png"));
        LogService::w(QStringLiteral("SidexisService: Eingangspostfach gesperrt, neuer Versuch in 5 s\n"
                                     "Pfad: \\\\praxis-server\\sidexis\\eingang\\sidexis.sdx"));
        LogService::d(QStringLiteral("ReachabilityService: 2 of 3 systems reachable"));
        LogService::i(QStringLiteral("Velmora startup complete"));
        // The log page reads what has been written, so lines still waiting have to be out before
        // it opens. If the log could not be started, the pictures are taken without these lines.
        LogService::flush();
    }
    // Opens no file manager when a picture's button asks for a folder.
    struct NoFolderOpener : FolderOpener
    {
        void open(const QString &) override {}
    } folders;
    NewerVersionUpdater updater;
    NoFilePicker picker;
    NoUrlOpener urls;
    // The user's view choices in the fixture's folder, never the real user's.
    ViewPreferences preferences(
        std::make_unique<QSettings>(fixture.filePath(QStringLiteral("user.ini")), QSettings::IniFormat));
    // What is handed over here is declared above and so outlives the pages.
    const ShellPages pages(container, folders, SettingsPlatform{updater, picker, urls, BlockingIo(), &preferences},
                           ProductInfo{QStringLiteral(VELMORA_VERSION), QUrl(), QUrl(QStringLiteral(VELMORA_MAKER_URL)),
                                       QStringLiteral(VELMORA_LICENSES_DIR)});
    const auto build = [&pages](int index, AppShell::RestartOperation restart, QWidget *parent) {
        return pages.build(index, std::move(restart), parent);
    };
    const QSize preferred(LumoraApp::WindowWidth, LumoraApp::WindowHeight);
    // The offscreen screen has neither taskbar nor window frame: its whole area is free.
    const QList<QSize> sizes =
        fitted ? QList<QSize>{WindowFit::clamp(preferred, QGuiApplication::primaryScreen()->availableGeometry())}
               : QList<QSize>{preferred, QSize(1600, 900)};
    // A size of 1600 by 900 becomes -1600x900. With the suffix, the pictures of one size do not
    // overwrite those of another.
    const auto suffixOf = [](QSize size) { return QStringLiteral("-%1x%2").arg(size.width()).arg(size.height()); };
    NavigationIndex &navigation = container.navigationIndex();
    // Runs `shots` on a ready shell of each size, on the overview page.
    const auto withShell = [&](const std::function<bool(LumoraApp &, const QString &)> &shots) {
        bool done = true;
        // Each size gets a shell of its own, built and destroyed within one pass, while the store,
        // the navigation index and the preferences go on to the next. What a series changes in
        // those three has to be put back or set again.
        for (const QSize size : sizes) {
            // The index still stands where the size before left it.
            navigation.setValue(AppShell::Home);
            // A restart that lasts as long as the pictures of this size are taken.
            QObject restartGate;
            LumoraApp app({succeed, [](ShellState *) { return succeed(); }, [&restartGate] { return never(&restartGate); }},
                          navigation, [] {}, build);
            app.show();
            // After show(), so this size holds over the one the window chose for itself.
            app.shell()->resize(size);
            // A shell that does not get ready ends the series at once, since the next size would
            // most likely wait in vain too. A picture that merely fails does not stop the others.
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
        // The second start-up step waits for this gate, so the splash stays while its picture is
        // taken. The navigation index is a separate one, to leave the shared one alone.
        QObject gate;
        NavigationIndex splashNavigation;
        LumoraApp splash({succeed, [&gate](ShellState *) { return never(&gate); }}, splashNavigation);
        splash.show();
        (void)QTest::qWaitForWindowExposed(splash.shell());
        ok = save(*splash.shell(), folder, QStringLiteral("splash")) && ok;
    }
    {
        // The start-up ended at the order store, which another program holds locked.
        NavigationIndex failedNavigation;
        // The first step succeeds and the second fails. The actions give the failed splash a
        // folder opener and the log folder, for the help it offers.
        LumoraApp failed({succeed, [](ShellState *) { return failLocked(); }}, failedNavigation, {}, {},
                         SplashActions{&folders, fixture.filePath(QStringLiteral("logs"))});
        failed.show();
        (void)QTest::qWaitForWindowExposed(failed.shell());
        (void)QTest::qWaitFor([&failed] { return failed.state()->startupFailure().has_value(); }, 5000);
        ok = save(*failed.shell(), folder, QStringLiteral("splash-failed")) && ok;
    }
    {
        // Closing the window where there is no notification area: the question before quitting.
        QWidget window;
        // A bare window is enough here: the guard is what is being shown, not the shell.
        window.resize(1024, 640);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        WindowCloseGuard guard(&window, false, QString());
        // The guard steps in and asks before the window goes. The question comes up on its own
        // time, hence the wait for it to be visible.
        window.close();
        (void)QTest::qWaitFor([&guard] { return guard.openQuestion() && guard.openQuestion()->isVisible(); }, 5000);
        if (ConfirmDialog *question = guard.openQuestion()) {
            ok = save(window, folder, QStringLiteral("quit-question")) && ok;
            // Declines to quit, then waits for the question to be gone before window and guard are
            // destroyed at the end of the block.
            question->reject();
            (void)QTest::qWaitFor([&guard] { return guard.openQuestion() == nullptr; }, 5000);
        }
    }
    {
        // The tray icon's two looks.
        QLabel icons;
        const QPixmap healthy = TrayIcon::markedIcon(true).pixmap(64, 64);
        const QPixmap failing = TrayIcon::markedIcon(false).pixmap(64, 64);
        // Two icons of 64 with a gap of 8 between them: 64 + 8 + 64 = 136, and the second starts
        // at 72.
        QPixmap both(136, 64);
        // A new pixmap has no defined content, and the icons leave parts of it uncovered.
        both.fill(Qt::white);
        {
            // The inner block ends the painter before the pixmap is handed to the label.
            QPainter painter(&both);
            painter.drawPixmap(0, 0, healthy);
            painter.drawPixmap(72, 0, failing);
        }
        icons.setPixmap(both);
        icons.show();
        (void)QTest::qWaitForWindowExposed(&icons);
        ok = save(icons, folder, QStringLiteral("tray-icons")) && ok;
    }
    {
        // What a second start says when the running program does not answer.
        AlreadyRunningNotice notice(4711);
        notice.show();
        (void)QTest::qWaitForWindowExposed(&notice);
        ok = save(notice, folder, QStringLiteral("already-running")) && ok;
    }

    // Has to come before the fixture systems and orders are stored, as the store is still empty
    // now. Each later series relies on the data added just ahead of it.
    ok = withShell([&](LumoraApp &app, const QString &suffix) {
        return save(*app.shell(), folder, QStringLiteral("home-empty") + suffix);
    }) && ok;
    {
        // The window's own watcher lives in the shell; the gallery stands alone.
        const KeyboardFocus keyboardFocus;
        ControlGallery gallery;
        // The gallery is drawn once at this size and not per window size, so its names carry no
        // suffix.
        gallery.resize(1100, 1040);
        gallery.show();
        QApplication::setActiveWindow(&gallery);
        (void)QTest::qWaitForWindowActive(&gallery);
        // The tab row needs the real focus for its ring; the other rings in the gallery are drawn
        // without it.
        gallery.tabs()->setFocus(Qt::TabFocusReason);
        ok = save(gallery, folder, QStringLiteral("gallery")) && ok;

        QWidget *anchor = gallery.dropDown();
        QToolTip::showText(anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() + 4)),
                           QStringLiteral("Röntgen Praxisraum 1 – erreichbar"), anchor);
        QTest::qWait(100);
        // Hidden tips may be collected too; withPopups leaves them out.
        QList<QWidget *> tips;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel"))
                tips.append(widget);
        }
        ok = savePixmap(withPopups(gallery, tips), folder, QStringLiteral("gallery-tooltip")) && ok;
        QToolTip::hideText();

        gallery.dropDown()->showPopup();
        QTest::qWait(100);
        // Marks the second entry, so the open list shows a highlighted row beside the current one.
        gallery.dropDown()->view()->setCurrentIndex(gallery.dropDown()->model()->index(1, 0));
        // The list sits in a container window of its own, and that window is what has to be drawn
        // over the gallery.
        ok = savePixmap(withPopups(gallery, {gallery.dropDown()->view()->window()}), folder,
                        QStringLiteral("gallery-drop-down-open"))
             && ok;
        gallery.dropDown()->hidePopup();
    }

    // The Sidexis inbox exists, its outbox does not: one green and one red mark.
    const QString inbox = QDir::toNativeSeparators(fixture.filePath(QStringLiteral("sidexis.sdx")));
    // Opening for writing creates the empty file, and the temporary object closes it again at
    // once.
    QFile(inbox).open(QIODevice::WriteOnly);
    {
        PartialSystem sidexis;
        sidexis.pkUuid = QStringLiteral("sys-SIDEXIS");
        sidexis.bvs = QStringLiteral("SIDEXIS");
        sidexis.name = QStringLiteral("Sidexis");
        sidexis.patdatimport = inbox;
        // The folder ausgang is never created, so this path leads nowhere.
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
    // Reaches the row stored above with the two paths and gives it its interface.
    addSystem(container, QStringLiteral("SIDEXIS"), QStringLiteral("Sidexis"), QStringLiteral("slida"), false);
    addOrders(container);
    {
        // The practice's VDDS exchange program is there; the Sidexis outbox share is not mounted,
        // so that system and its waiting orders show as unreachable.
        const QString program = fixture.filePath(QStringLiteral("vdds/exchange.exe"));
        QDir().mkpath(QFileInfo(program).absolutePath());
        QFile file(program);
        file.open(QIODevice::WriteOnly);
        file.close();
        // Where files carry an execute permission, a plain file would not count as a program that
        // can be started.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PartialSystem xray;
        xray.pkUuid = QStringLiteral("sys-XRAY1");
        xray.bvs = QStringLiteral("XRAY1");
        xray.name = QStringLiteral("Röntgen Praxisraum 1");
        // One file serves all three steps, so this system has nothing missing.
        xray.patdatimport = xray.mmoinfexport = xray.mmoexport = program;
        QCoro::waitFor(container.database().systemDao().upsert(xray));
        ReachabilityService &reachability = container.reachabilityService();
        // Started only now, when both systems have their paths. The wait ends as soon as one
        // system is found unreachable, which the missing outbox brings about.
        reachability.start();
        (void)QTest::qWaitFor([&reachability] { return !reachability.allReachable(); }, 5000);
    }
    ok = withShell([&](LumoraApp &app, const QString &suffix) {
        return save(*app.shell(), folder, QStringLiteral("home-no-errors") + suffix);
    }) && ok;

    // From here on the overview and the cards show errors; the picture without them is already
    // taken.
    addErrors(container);
    ok = withShell([&](LumoraApp &app, const QString &suffix) {
        AppShell &shell = *app.shell();
        bool saved = true;
        // Goes through the pages by index, so the page constants from Home to Settings have to
        // follow one another without gaps. The index also names the picture.
        for (int index = AppShell::Home; index <= AppShell::Settings; ++index) {
            if (index == AppShell::Documentation)
                continue;
            navigation.setValue(index);
            saved = save(shell, folder, QStringLiteral("page-%1").arg(index) + suffix) && saved;
            // Called while the settings page is current, as saveSettingsPages requires.
            if (index == AppShell::Settings)
                saved = saveSettingsPages(shell, folder, suffix) && saved;
        }
        saved = saveOrders(shell, navigation, preferences, folder, suffix) && saved;
        saved = saveLog(shell, navigation, folder, suffix) && saved;

        // A fresh orders page, without the filter the pictures above left.
        navigation.setValue(AppShell::Home);
        navigation.setValue(AppShell::Orders);
        if (auto *orders = qobject_cast<PatientsListScreen *>(shell.currentPage())) {
            QApplication::setActiveWindow(&shell);
            QAbstractItemModel *rows = orders->listView()->model();
            (void)QTest::qWaitFor([rows] { return rows->rowCount() > 1; }, 5000);
            // The second card becomes the current one, so the focus has a card to show on. The
            // wait above makes sure that row exists.
            orders->listView()->setCurrentIndex(rows->index(1, 0));
            // From elsewhere, as a Tab key would: a focus the list had already would stay the click's.
            orders->listView()->clearFocus();
            orders->listView()->setFocus(Qt::TabFocusReason);
            saved = save(shell, folder, QStringLiteral("orders-card-focused") + suffix) && saved;
            // Moves the focus from the list to the filter, so only one ring is in the picture.
            orders->filterBox()->setFocus(Qt::TabFocusReason);
            saved = save(shell, folder, QStringLiteral("orders-filter-focused") + suffix) && saved;
            orders->filterBox()->showPopup();
            QTest::qWait(100);
            saved = savePixmap(withPopups(shell, {orders->filterBox()->view()->window()}), folder,
                               QStringLiteral("orders-filter-open") + suffix)
                    && saved;
            orders->filterBox()->hidePopup();
        }

        navigation.setValue(AppShell::Home);
        QApplication::setActiveWindow(&shell);
        shell.navigationPane()->entryButton(AppShell::Orders)->setFocus(Qt::TabFocusReason);
        saved = save(shell, folder, QStringLiteral("navigation-focused") + suffix) && saved;
        // Expands the pane. The second click below folds it again, so the pictures of the bars
        // have the narrow pane.
        shell.navigationPane()->menuButton()->click();
        saved = save(shell, folder, QStringLiteral("navigation-expanded") + suffix) && saved;
        shell.navigationPane()->entryButton(AppShell::Systems)->setFocus(Qt::TabFocusReason);
        saved = save(shell, folder, QStringLiteral("navigation-expanded-focused") + suffix) && saved;
        shell.navigationPane()->entryButton(AppShell::Systems)->clearFocus();
        shell.navigationPane()->menuButton()->click();

        // Set on the shell's state, as no API server is started here. It stays through the next
        // two pictures, so both have this bar together with a banner.
        app.state()->setApiStartError(QStringLiteral(
            "REST-API konnte nicht auf Port 19812 gestartet werden – Port bereits belegt (läuft noch eine andere "
            "Velmora-Instanz?). Details: The bound address is already in use"));
        app.state()->setBanner({QStringLiteral("Jürgen Müller: MMOEXPORT timeout: BVS did not set READY=1 within 60s"),
                                BannerSeverity::error});
        saved = save(shell, folder, QStringLiteral("bars-error") + suffix) && saved;
        app.state()->setBanner({QStringLiteral("SIDEXIS Ausgangspostfach nicht erreichbar: \\\\server\\sidexis\\ausgang.sdx"),
                                BannerSeverity::warning});
        saved = save(shell, folder, QStringLiteral("bars-warning") + suffix) && saved;

        // Another Windows user's Velmora holds the API port.
        app.state()->clearBanner();
        // Takes the place of the earlier text; with the banner cleared, this bar stands alone.
        app.state()->setApiStartError(ServiceStartup::otherSessionText(19812));
        saved = save(shell, folder, QStringLiteral("bars-other-session") + suffix) && saved;
        app.state()->clearApiStartError();
        return saved;
    }) && ok;
    // The page is shown as a window of its own, without a shell around it, so the flag for the
    // failed registration can be passed in directly.
    for (const QSize size : sizes) {
        // The start-up could not register the program in the VDDS-media registry.
        SystemsScreen systems(container.database().systemDao(), container.reachabilityService(), true);
        systems.resize(size);
        systems.show();
        ok = save(systems, folder, QStringLiteral("systems-unregistered") + suffixOf(size)) && ok;
    }
    return ok ? 0 : 1;
}
