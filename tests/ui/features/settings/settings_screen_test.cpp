/*
 * Drives the settings page through its widgets and checks what ends up in the database, in the
 * info bars and in recording fakes. The fixture builds the page on real repositories and services
 * over a test database, while the file picker, the URL opener and, where needed, the file checks
 * and the update feed are under the test's control. A test typically stores a starting row, calls
 * open(), edits fields, calls save() and reads the row back past the page. The page works
 * asynchronously, so tests wait for a condition before they look. Toast duration, feed address and
 * restart operation are passed on by open() and have to be set before it.
 */
#include "ui/features/settings/settings_screen.h"

#include "ui/platform/file_picker.h"
#include "foundation/platform/feed_auto_updater.h"
#include "foundation/platform/host_name.h"
#include "ui/platform/url_opener.h"
#include "workflow/settings_service.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/tab_bar.h"
#include "store/database/database_test.h"
#include "store/repositories/settings_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "ui/features/settings/about_card.h"
#include "ui/features/settings/allgemein_tab.h"
#include "ui/features/settings/path_field.h"
#include "ui/features/settings/pfade_tab.h"
#include "ui/features/settings/service_tab.h"
#include "ui/features/settings/vdds_tab.h"
#include "support/io_gate.h"
#include "support/canned_http_server.h"
#include "support/theme_style_sheet.h"

#include <QAction>
#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

using database_testing::DatabaseTest;
using database_testing::RawConnection;

/// Answers every pick with the next prepared answer (none: cancelled) and keeps what was asked.
class FakeFilePicker : public FilePicker
{
public:
    struct Request
    {
        QString title;
        QString initialDirectory;
        QStringList extensions;
    };

    // The parameters come by value because a coroutine's frame keeps its own copies of those,
    // while a reference could outlive what it refers to.
    QCoro::Task<std::optional<QString>> pickFile(QString title, QString initialDirectory, QStringList extensions,
                                                 QWidget *) override
    {
        requests.append({title, initialDirectory, extensions});
        // An answer is used up by one pick. A prepared nullopt cancels like an empty list does,
        // but it also takes its turn in the queue, so a cancel can stand before a path.
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }

    QList<std::optional<QString>> answers;
    QList<Request> requests;
};

// Keeps the addresses in the order they were asked for and starts no browser, so a test can
// compare the whole list.
class RecordingUrlOpener : public UrlOpener
{
public:
    void open(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

// Creates an empty file, or empties an existing one, and returns its path with the platform's
// separators: on Windows "C:/a/b.sdx" becomes "C:\a\b.sdx", elsewhere nothing changes. Tests
// compare this form with the field texts and the stored paths.
QString touch(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    return QDir::toNativeSeparators(path);
}

/// Replaces the text of a box and commits it as a user would.
void typeInto(QWidget *box, const QString &text)
{
    // The box has to contain a QLineEdit. Its text is removed first, since "80" typed into "19812"
    // would otherwise only add digits; the Return at the end commits the value.
    auto *edit = box->findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// The members build on each other from top to bottom: the repositories take the DAOs, the service
// takes its repository, and the page, declared last, takes them all. Keep that order when adding
// one.
class SettingsScreenTest : public DatabaseTest
{
protected:
    ~SettingsScreenTest() override
    {
        // The gate opens before the page goes. A test that stops at a failed ASSERT between arm()
        // and open() would otherwise leave a file check held while the page is being destroyed.
        m_gate.open();
        m_screen.reset();
    }

    // Builds a new page and waits until the stored values are in its form. A second call replaces
    // the page, so references and widget pointers from the first are invalid afterwards. The
    // function returns a value, which rules out ASSERT macros in it; a page that fails to load is
    // reported by EXPECT and returned all the same.
    SettingsScreen &open(ServiceTab::RestartOperation restart = {})
    {
        m_screen = std::make_unique<SettingsScreen>(
            m_settings, m_systems, SettingsPlatform{m_updater, m_picker, m_urls, m_gate.io()},
            ProductInfo{QStringLiteral("1.4.0"), m_feedUrl, QUrl(QStringLiteral("https://www.kaltmark.de"))},
            std::move(restart), SettingsTiming{.pathCheckDebounce = 1ms, .toastDuration = m_toastDuration});
        m_screen->resize(900, 640);
        m_screen->show();
        EXPECT_TRUE(waitUntil([this] { return m_screen->isLoaded(); }));
        return *m_screen;
    }

    /// Clicks "Speichern" and waits for the outcome's bar; returns the newest bar. The bars
    /// of earlier saves are closed first: an equal bar would merge with the one on screen.
    InfoBar *save()
    {
        for (InfoBar *earlier : m_screen->toasts()->toasts())
            earlier->closeButton()->click();
        // Counted after the closing, so the new bar is expected at exactly this index. If none
        // arrives in time, value() gives a null pointer instead of reading past the end, which is
        // why callers check for it.
        const int before = m_screen->toasts()->toasts().size();
        m_screen->saveButton()->click();
        EXPECT_TRUE(waitUntil([this, before] { return m_screen->toasts()->toasts().size() > before; }));
        return m_screen->toasts()->toasts().value(before);
    }

    // Writes past the page and its service, so a test can prepare the row that open() will then
    // find.
    void storeSetting(PartialSetting setting) { run(db().settingsDao().save(std::move(setting))); }

    // False if the status does not arrive in time. Once it has, the mark's visibility must fit it:
    // Exists and Missing need a visible mark, Unknown a hidden one.
    static bool markShows(PathField *field, PathCheck::Status status)
    {
        // The field may lie on a tab that is not shown: the mark counts as shown with it.
        return waitUntil([field, status] { return field->status() == status; })
               && field->statusMark()->isVisibleTo(field) == (status != PathCheck::Status::Unknown);
    }

    SettingsRepositoryImpl m_settingsRepository{&db().settingsDao()};
    SettingsService m_settings{&m_settingsRepository};
    SystemRepositoryImpl m_systems{&db().systemDao()};
    // Its version, 1.4.0, is the one the update test's feed answers are measured against.
    FeedAutoUpdater m_updater{QStringLiteral("1.4.0"), 5s};
    // Stays empty unless a test sets it before open(), which hands it to the page.
    QUrl m_feedUrl;
    FakeFilePicker m_picker;
    RecordingUrlOpener m_urls;
    // Once armed, holds every file check whose call names "gate", so a save can be caught half way.
    testing_support::IoGate m_gate{QStringLiteral("gate")};
    /// How long a transient bar of the pages opened stays.
    std::chrono::milliseconds m_toastDuration = 60s;
    std::unique_ptr<SettingsScreen> m_screen;
};

// No row is stored here, so the form shows the defaults. The station name is the exception: its
// box offers the computer's name although no value is stored.
TEST_F(SettingsScreenTest, WithoutAStoredRowShowsTheDefaultsAndTheHostName)
{
    open();
    EXPECT_EQ(m_screen->vddsTab()->searchWindowBox()->text(), QStringLiteral("0"));
    EXPECT_EQ(m_screen->serviceTab()->portBox()->text(), QStringLiteral("19812"));
    EXPECT_EQ(m_screen->pfadeTab()->stationNameEdit()->text(), HostName::current());
    EXPECT_TRUE(m_screen->serviceTab()->apiKeyEdit()->text().isEmpty());
    EXPECT_TRUE(m_screen->pfadeTab()->inboxField()->text().isEmpty());
    EXPECT_TRUE(m_screen->vddsTab()->scanoraField()->text().isEmpty());
    // An empty path is not a missing file: it gets no mark at all.
    EXPECT_FALSE(m_screen->pfadeTab()->inboxField()->statusMark()->isVisibleTo(m_screen->pfadeTab()->inboxField()));
    EXPECT_EQ(m_screen->allgemeinTab()->aboutCard()->versionLabel()->text(), QStringLiteral("Version 1.4.0"));

    const QStringList tabs = {QStringLiteral("Information"), QStringLiteral("VDDS"), QStringLiteral("SIDEXIS"),
                              QStringLiteral("Service")};
    // Fatal, because the loop below reads the text and the rectangle of four tabs.
    ASSERT_EQ(m_screen->tabBar()->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_screen->tabBar()->tabText(i), tabs[i]);
        // Each tab as wide as its label needs, not a share of the row.
        EXPECT_GE(m_screen->tabBar()->tabRect(i).width(), m_screen->tabBar()->fontMetrics().horizontalAdvance(tabs[i]));
    }
    // "Information" is longer than "VDDS", so equal shares of the row would fail here even if both
    // labels fitted.
    EXPECT_GT(m_screen->tabBar()->tabRect(0).width(), m_screen->tabBar()->tabRect(1).width());
    EXPECT_TRUE(m_screen->saveButton()->isEnabled());
    EXPECT_TRUE(m_screen->cancelButton()->isEnabled());
}

TEST_F(SettingsScreenTest, SaysWhyWhenTheStoredValuesCannotBeRead)
{
    run(db().systemDao().getAll()); // the store gets its schema
    {
        // A second connection removes the table behind the DAO's back, so the page's read fails.
        // The block closes the connection before the page is built.
        RawConnection raw(m_path);
        ASSERT_EQ(raw.exec("DROP TABLE settings;"), SQLITE_OK);
    }
    // open() is of no use here: it expects the page to finish loading, which must not happen in
    // this test.
    m_screen = std::make_unique<SettingsScreen>(m_settings, m_systems, SettingsPlatform{m_updater, m_picker, m_urls},
                                                ProductInfo{}, ServiceTab::RestartOperation());
    m_screen->show();
    ASSERT_TRUE(waitUntil([this] { return !m_screen->message().isEmpty(); }));
    EXPECT_TRUE(m_screen->message().startsWith(QStringLiteral("Fehler: "))) << m_screen->message().toStdString();
    EXPECT_TRUE(m_screen->message().contains(QStringLiteral("settings"))) << m_screen->message().toStdString();
    EXPECT_FALSE(m_screen->isLoaded());
    // A form that never received the stored values must not be able to write its own over them.
    EXPECT_FALSE(m_screen->saveButton()->isEnabled());
}

TEST_F(SettingsScreenTest, SavesTheEditsAndCancelShowsTheStoredValuesAgain)
{
    // This value is not touched by the edits below; it has to come through the save unchanged,
    // which shows that the save leaves the rest of the row alone.
    PartialSetting named;
    named.bezeichnung = QStringLiteral("Praxis Dr. Muster");
    storeSetting(named);
    open();
    // A tab other than the first, so that the check at the end can tell whether "Abbrechen" leaves
    // the choice of tab alone.
    m_screen->tabBar()->setCurrentIndex(3);
    // Both numbers lie outside their ranges, one above and one below: 400 becomes 365 and 80
    // becomes 1024. The key and the path carry spaces at both ends, which are to be gone in the
    // stored row.
    typeInto(m_screen->vddsTab()->searchWindowBox(), QStringLiteral("400"));
    typeInto(m_screen->serviceTab()->portBox(), QStringLiteral("80"));
    m_screen->serviceTab()->apiKeyEdit()->setText(QStringLiteral("  geheim  "));
    m_screen->pfadeTab()->stationNameEdit()->setText(QStringLiteral("EMPFANG"));
    m_screen->vddsTab()->scanoraField()->setText(QStringLiteral(" C:/scanora/interface.ini "));
    // Every change is clamped as it is entered.
    EXPECT_EQ(m_screen->vddsTab()->searchWindowBox()->text(), QStringLiteral("365"));
    EXPECT_EQ(m_screen->serviceTab()->portBox()->text(), QStringLiteral("1024"));

    InfoBar *bar = save();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->severity(), Theme::Severity::Success);
    EXPECT_EQ(bar->title(), QStringLiteral("Konfiguration gespeichert"));
    const Setting stored = *run(db().settingsDao().getSetting());
    // The whole row is compared, so a field not listed here has to hold its default. The clamped
    // numbers and the trimmed texts are what was stored, not what was typed.
    EXPECT_EQ(stored, (Setting{.bezeichnung = QStringLiteral("Praxis Dr. Muster"),
                               .searchDayOffset = 365,
                               .scanoraInterface = QStringLiteral("C:/scanora/interface.ini"),
                               .stationName = QStringLiteral("EMPFANG"),
                               .apiKey = QStringLiteral("geheim"),
                               .apiPort = 1024}));
    // The port is saved, not yet in use.
    EXPECT_NE(m_screen->serviceTab()->portHint()->text(),
              QStringLiteral("Standard: 19812 – Änderung erst nach Dienst-Neustart wirksam"));

    // Edits that are not saved go with "Abbrechen"; the tab stays.
    typeInto(m_screen->vddsTab()->searchWindowBox(), QStringLiteral("2"));
    m_screen->serviceTab()->apiKeyEdit()->clear();
    m_screen->pfadeTab()->stationNameEdit()->setText(QStringLiteral("ANDERS"));
    m_screen->vddsTab()->scanoraField()->setText(QString());
    // Created after open(), so the first load is not counted, and before the click, so a quick
    // answer cannot be missed.
    QSignalSpy loaded(m_screen.get(), &SettingsScreen::loaded);
    m_screen->cancelButton()->click();
    // The store may have answered already.
    ASSERT_TRUE(waitUntil([&loaded] { return loaded.size() == 1; }));
    // 365 and not the 2 just typed: the form was filled again from the store. The path below
    // likewise comes back in its trimmed form.
    EXPECT_EQ(m_screen->vddsTab()->searchWindowBox()->text(), QStringLiteral("365"));
    EXPECT_EQ(m_screen->serviceTab()->apiKeyEdit()->text(), QStringLiteral("geheim"));
    EXPECT_EQ(m_screen->pfadeTab()->stationNameEdit()->text(), QStringLiteral("EMPFANG"));
    EXPECT_EQ(m_screen->vddsTab()->scanoraField()->text(), QStringLiteral("C:/scanora/interface.ini"));
    EXPECT_EQ(m_screen->tabBar()->currentIndex(), 3);
}

// Blank input means "no value". Three spaces are trimmed to nothing and stored as an absent key,
// not as an empty one; both values are stored beforehand, so the save has something to remove.
TEST_F(SettingsScreenTest, ClearingTheKeyAndTheStationNameStoresNoValues)
{
    PartialSetting stored;
    stored.stationName = QStringLiteral("EMPFANG");
    stored.apiKey = QStringLiteral("geheim");
    storeSetting(stored);
    open();
    EXPECT_EQ(m_screen->pfadeTab()->stationNameEdit()->text(), QStringLiteral("EMPFANG"));
    m_screen->serviceTab()->apiKeyEdit()->setText(QStringLiteral("   "));
    m_screen->pfadeTab()->stationNameEdit()->clear();
    ASSERT_NE(save(), nullptr);
    const Setting cleared = *run(db().settingsDao().getSetting());
    EXPECT_FALSE(cleared.apiKey.has_value());
    EXPECT_FALSE(cleared.stationName.has_value());
    // A stored station name gone, the host name is offered again.
    m_screen->cancelButton()->click();
    // Waits for the text itself: the box was cleared above, and the host name can only come from
    // reading the row without a station name.
    ASSERT_TRUE(waitUntil([this] { return m_screen->pfadeTab()->stationNameEdit()->text() == HostName::current(); }));
}

TEST_F(SettingsScreenTest, TheFirstSaveWithBothMailboxesCreatesTheSidexisSystemLaterOnesUpdateIt)
{
    // The files have to exist, since a system is stored only if both mailboxes are found.
    const QString inbox = touch(m_dir.filePath(QStringLiteral("sidexis.sdx")));
    const QString outbox = touch(m_dir.filePath(QStringLiteral("quillon.sdx")));
    const QString otherInbox = touch(m_dir.filePath(QStringLiteral("sidexis2.sdx")));
    open();
    PfadeTab *tab = m_screen->pfadeTab();
    tab->inboxField()->setText(inbox);
    tab->outboxField()->setText(outbox);
    tab->stationNameEdit()->setText(QStringLiteral("EMPFANG"));
    EXPECT_TRUE(markShows(tab->inboxField(), PathCheck::Status::Exists));
    EXPECT_TRUE(markShows(tab->outboxField(), PathCheck::Status::Exists));

    ASSERT_EQ(save()->title(), QStringLiteral("Konfiguration gespeichert"));
    const QList<System> first = run(db().systemDao().getAll());
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].name, QStringLiteral("Sidexis"));
    EXPECT_EQ(first[0].bvs, QStringLiteral("SIDEXIS"));
    EXPECT_EQ(first[0].bvsInterface, QStringLiteral("SLIDA"));
    EXPECT_EQ(first[0].patdatimport, inbox);
    EXPECT_EQ(first[0].mmoexport, outbox);
    EXPECT_FALSE(first[0].hidden);
    // fromString() gives a null UUID for text it cannot parse, so this checks the format before
    // the next line checks for a random UUID.
    EXPECT_FALSE(QUuid::fromString(first[0].pkUuid).isNull()) << first[0].pkUuid.toStdString();
    EXPECT_EQ(QUuid::fromString(first[0].pkUuid).version(), QUuid::Random);

    tab->inboxField()->setText(otherInbox);
    ASSERT_EQ(save()->title(), QStringLiteral("Konfiguration gespeichert"));
    const QList<System> second = run(db().systemDao().getAll());
    ASSERT_EQ(second.size(), 1);
    // The same UUID shows that the row was updated. A count of one alone would also fit deleting
    // it and inserting another.
    EXPECT_EQ(second[0].pkUuid, first[0].pkUuid);
    EXPECT_EQ(second[0].patdatimport, otherInbox);

    // A page opened later edits the same row.
    m_screen.reset();
    open();
    EXPECT_EQ(m_screen->pfadeTab()->inboxField()->text(), otherInbox);
    ASSERT_NE(save(), nullptr);
    EXPECT_EQ(run(db().systemDao().getAll()).size(), 1);
}

TEST_F(SettingsScreenTest, TheBarAfterSavingSaysWhenTheSidexisSystemWasNotStoredAndWhy)
{
    const QString inbox = touch(m_dir.filePath(QStringLiteral("sidexis.sdx")));
    const QString outbox = touch(m_dir.filePath(QStringLiteral("quillon.sdx")));
    const QString missing = m_dir.filePath(QStringLiteral("fehlt.sdx"));
    const QString missingNative = QDir::toNativeSeparators(missing);
    const QString warning = QStringLiteral("Konfiguration gespeichert, Sidexis-System nicht übernommen");
    const QString success = QStringLiteral("Konfiguration gespeichert");
    // One way of filling in the three Sidexis fields and the outcome expected of it. The severity
    // has no member of its own: it follows from whether named is empty.
    struct Case
    {
        const char *description;
        QString stationName;
        QString inboxPath;
        QString outboxPath;
        QString title;
        /// Parts the bar's text has to name; none for the success bar, which has no text.
        QStringList named;
        bool systemStored;
    };
    // The station name alone does not count as an attempt to set up the system, because the page
    // offers one by itself; a single mailbox does. From then on each lacking part has to be named,
    // up to all three in one bar. A folder counts as not found although it exists, and a station
    // name of two spaces counts as empty.
    const Case cases[] = {
        {"no Sidexis field filled in", QString(), QString(), QString(), success, {}, false},
        {"only the offered station name", QStringLiteral("EMPFANG"), QString(), QString(), success, {}, false},
        {"inbox file missing", QStringLiteral("EMPFANG"), missing, outbox, warning,
         {QStringLiteral("Eingangspostfach nicht gefunden: ") + missingNative}, false},
        {"outbox file missing", QStringLiteral("EMPFANG"), inbox, missing, warning,
         {QStringLiteral("Ausgangspostfach nicht gefunden: ") + missingNative}, false},
        {"outbox is a folder", QStringLiteral("EMPFANG"), inbox, m_dir.path(), warning,
         {QStringLiteral("Ausgangspostfach nicht gefunden: ") + QDir::toNativeSeparators(m_dir.path())}, false},
        {"outbox not filled in", QStringLiteral("EMPFANG"), inbox, QString(), warning,
         {QStringLiteral("Ausgangspostfach: kein Pfad angegeben")}, false},
        {"no station name", QStringLiteral("  "), inbox, outbox, warning, {QStringLiteral("Stationsname ist leer")},
         false},
        {"everything missing", QString(), missing, missing, warning,
         {QStringLiteral("Eingangspostfach nicht gefunden"), QStringLiteral("Ausgangspostfach nicht gefunden"),
          QStringLiteral("Stationsname ist leer")},
         false},
        {"all fine", QStringLiteral("EMPFANG"), inbox, outbox, success, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // The count at the end is to speak for this case alone. In the present order only the last
        // case stores a system, so this matters as soon as cases are moved or one stores a system
        // unexpectedly.
        for (const System &stored : run(db().systemDao().getAll()))
            run(db().systemDao().deleteByUuid(stored.pkUuid));
        open();
        PfadeTab *tab = m_screen->pfadeTab();
        tab->stationNameEdit()->setText(c.stationName);
        tab->inboxField()->setText(c.inboxPath);
        tab->outboxField()->setText(c.outboxPath);

        InfoBar *bar = save();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->title(), c.title);
        // Naming a problem and being a warning go together: a case without named parts expects
        // success.
        EXPECT_EQ(bar->severity(), c.named.isEmpty() ? Theme::Severity::Success : Theme::Severity::Warning);
        if (c.named.isEmpty()) {
            EXPECT_TRUE(bar->text().isEmpty()) << bar->text().toStdString();
        }
        for (const QString &part : c.named) {
            EXPECT_TRUE(bar->text().contains(part)) << bar->text().toStdString() << " lacks " << part.toStdString();
        }
        EXPECT_EQ(run(db().systemDao().getAll()).size(), c.systemStored ? 1 : 0);
        // The settings row is stored in every case.
        EXPECT_EQ(run(db().settingsDao().getSetting())->stationName.value_or(QString()), c.stationName.trimmed());
    }
}

TEST_F(SettingsScreenTest, AMissingMailboxAlsoShowsTheRedMarkAtItsField)
{
    const QString inbox = touch(m_dir.filePath(QStringLiteral("sidexis.sdx")));
    open();
    PfadeTab *tab = m_screen->pfadeTab();
    tab->inboxField()->setText(inbox);
    tab->outboxField()->setText(m_dir.filePath(QStringLiteral("fehlt.sdx")));
    tab->stationNameEdit()->setText(QStringLiteral("EMPFANG"));

    ASSERT_NE(save(), nullptr);
    EXPECT_TRUE(markShows(tab->outboxField(), PathCheck::Status::Missing));
    EXPECT_TRUE(markShows(tab->inboxField(), PathCheck::Status::Exists));
    // One missing mailbox is enough to keep the system out of the store, even though the other one
    // was found.
    EXPECT_TRUE(run(db().systemDao().getAll()).isEmpty());

    // A folder is no mailbox either.
    tab->outboxField()->setText(m_dir.path());
    EXPECT_TRUE(markShows(tab->outboxField(), PathCheck::Status::Missing));
}

TEST_F(SettingsScreenTest, AFailingWriteShowsTheErrorBarWithItsText)
{
    open();
    // Closed only after the page has loaded, so that it is the write that fails and not the read.
    db().close();
    InfoBar *bar = save();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->severity(), Theme::Severity::Error);
    EXPECT_EQ(bar->title(), QStringLiteral("Fehler beim Speichern"));
    EXPECT_FALSE(bar->text().isEmpty());
    // A failed save must leave the button usable, so the user can try again.
    EXPECT_TRUE(m_screen->saveButton()->isEnabled());
}

TEST_F(SettingsScreenTest, BothHeaderButtonsAreDisabledWhileTheSaveRuns)
{
    const QString outbox = touch(m_dir.filePath(QStringLiteral("quillon.sdx")));
    open();
    // The name contains "gate", which is what the gate looks for. It is not armed yet, so the
    // field's own check passes and finds no such file.
    m_screen->pfadeTab()->inboxField()->setText(m_dir.filePath(QStringLiteral("gate.sdx")));
    m_screen->pfadeTab()->outboxField()->setText(outbox);
    // Waiting for the mark finishes the field's own check first. The one check held below is then
    // the save's.
    ASSERT_TRUE(markShows(m_screen->pfadeTab()->inboxField(), PathCheck::Status::Missing));

    // Now the inbox's share stops answering: the save waits for it.
    m_gate.arm();
    m_screen->saveButton()->click();
    // From here until open() the save is certain to be under way, so the button states can be
    // checked without a race.
    ASSERT_TRUE(waitUntil([this] { return m_gate.held() == 1; }));
    EXPECT_TRUE(m_screen->isSaving());
    EXPECT_FALSE(m_screen->saveButton()->isEnabled());
    EXPECT_FALSE(m_screen->cancelButton()->isEnabled());
    // A bar tells the outcome, so none may be there while the save is still waiting.
    EXPECT_TRUE(m_screen->toasts()->toasts().isEmpty());

    m_gate.open();
    ASSERT_TRUE(waitUntil([this] { return !m_screen->isSaving(); }));
    EXPECT_TRUE(m_screen->saveButton()->isEnabled());
    EXPECT_TRUE(m_screen->cancelButton()->isEnabled());
    ASSERT_EQ(m_screen->toasts()->toasts().size(), 1);
}

TEST_F(SettingsScreenTest, WhileCancelReadsTheStoredValuesAgainNothingCanSaveTheDiscardedEdits)
{
    PartialSetting named;
    named.stationName = QStringLiteral("EMPFANG");
    storeSetting(named);
    open();
    m_screen->pfadeTab()->stationNameEdit()->setText(QStringLiteral("VERWORFEN"));
    QSignalSpy loaded(m_screen.get(), &SettingsScreen::loaded);

    m_screen->cancelButton()->click();
    // The store answers on its own thread, so the form usually still holds the discarded edit
    // here; on a busy machine the answer may already be in.
    if (loaded.isEmpty()) {
        EXPECT_FALSE(m_screen->saveButton()->isEnabled());
        EXPECT_FALSE(m_screen->cancelButton()->isEnabled());
    }
    // A click on a disabled button does nothing. If the stored values are already back, the click
    // does start a save, but of "EMPFANG". Either way the discarded name must not reach the store.
    m_screen->saveButton()->click();

    // The second condition covers the case in which the click above did start a save: the buttons
    // are disabled until it ends.
    ASSERT_TRUE(waitUntil([this, &loaded] { return loaded.size() == 1 && !m_screen->isSaving(); }));
    EXPECT_TRUE(m_screen->saveButton()->isEnabled());
    EXPECT_TRUE(m_screen->cancelButton()->isEnabled());
    EXPECT_EQ(m_screen->pfadeTab()->stationNameEdit()->text(), QStringLiteral("EMPFANG"));
    EXPECT_EQ(run(db().settingsDao().getSetting())->stationName, QStringLiteral("EMPFANG"));
}

TEST_F(SettingsScreenTest, BrowsePicksAFileFromTheFolderOfTheCurrentPath)
{
    const QString picked = touch(m_dir.filePath(QStringLiteral("sidexis.sdx")));
    open();
    PathField *inbox = m_screen->pfadeTab()->inboxField();

    struct Case
    {
        const char *description;
        QString text;
        QString initialDirectory;
    };
    // Only the folder matters for where the picker starts, so "alt.sdx" itself need not exist.
    // Without an existing folder the picker gets an empty directory.
    const Case cases[] = {
        {"empty box", QString(), QString()},
        {"folder exists", m_dir.filePath(QStringLiteral("alt.sdx")), m_dir.path()},
        {"folder gone", m_dir.filePath(QStringLiteral("weg/alt.sdx")), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        inbox->setText(c.text);
        // Cleared for each case, so that requests[0] is the pick of this click; the single nullopt
        // then cancels it.
        m_picker.requests.clear();
        m_picker.answers = {std::nullopt};
        inbox->browseButton()->click();
        ASSERT_TRUE(waitUntil([this] { return !m_picker.requests.isEmpty(); }));
        EXPECT_EQ(m_picker.requests[0].title, QStringLiteral("Eingangspostfach (Auftrag an BVS)"));
        EXPECT_EQ(m_picker.requests[0].initialDirectory, c.initialDirectory);
        EXPECT_EQ(m_picker.requests[0].extensions, QStringList{QStringLiteral("sdx")});
        // Cancelled: the box keeps its text.
        EXPECT_EQ(inbox->text(), c.text);
    }

    // A picked path goes into the box and is checked like an entered one, so the mark follows.
    m_picker.answers = {picked};
    inbox->browseButton()->click();
    ASSERT_TRUE(waitUntil([inbox, picked] { return inbox->text() == picked; }));
    EXPECT_TRUE(markShows(inbox, PathCheck::Status::Exists));

    // The Scanora path takes any file.
    m_picker.requests.clear();
    // The one prepared answer was used up by the pick above, so this pick is cancelled; only what
    // was asked matters here.
    m_screen->vddsTab()->scanoraField()->browseButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !m_picker.requests.isEmpty(); }));
    EXPECT_EQ(m_picker.requests[0].title, QStringLiteral("Scanora-Schnittstelle"));
    EXPECT_TRUE(m_picker.requests[0].extensions.isEmpty());
}

TEST_F(SettingsScreenTest, TheKeyIsMaskedUntilTheEyeIsClicked)
{
    PartialSetting keyed;
    keyed.apiKey = QStringLiteral("geheim");
    storeSetting(keyed);
    // The mask character comes with the application's stylesheet.
    const testing_support::ThemeStyleSheet themed;
    open();
    ServiceTab *tab = m_screen->serviceTab();
    EXPECT_EQ(tab->apiKeyEdit()->echoMode(), QLineEdit::Password);
    // One bullet for each of the six letters of "geheim".
    EXPECT_EQ(tab->apiKeyEdit()->displayText(), QStringLiteral("••••••"));
    // The name tells what the next click will do, not what is shown now, so it changes with each
    // click.
    EXPECT_EQ(tab->revealButton()->accessibleName(), QStringLiteral("API-Key anzeigen"));
    tab->revealButton()->click();
    EXPECT_EQ(tab->apiKeyEdit()->displayText(), QStringLiteral("geheim"));
    EXPECT_EQ(tab->revealButton()->accessibleName(), QStringLiteral("API-Key verbergen"));
    tab->revealButton()->click();
    EXPECT_EQ(tab->apiKeyEdit()->echoMode(), QLineEdit::Password);
}

// The three ways a restart can end for the page: a good result, an error result, or an exception.
enum class RestartEnd { succeeds, apiFails, breaksOff };

/// A restart that ends when the gate is triggered: the API fails as a taken port does; one that
/// breaks off throws.
QCoro::Task<Result<void>> gatedRestart(QAction *gate, RestartEnd end)
{
    // The coroutine stops here until the action is triggered, which lets the test look at the page
    // in mid-restart. The end was copied at the call, so changing the test's variable later does
    // not affect a restart that is already running.
    co_await qCoro(gate, &QAction::triggered);
    // An exception thrown in a coroutine is kept in its task and thrown again where the task is
    // awaited, so it reaches the page by another way than the Err below.
    if (end == RestartEnd::breaksOff)
        throw AppError(QStringLiteral("WatchdogService: stop failed"));
    if (end == RestartEnd::apiFails)
        co_return Err(AppError(QStringLiteral("Exception: Port bereits belegt")));
    co_return Ok();
}

TEST_F(SettingsScreenTest, TheRestartButtonIsBusyWhileTheRestartRunsAndTheBarSaysHowItEnded)
{
    QAction gate;
    RestartEnd end = RestartEnd::succeeds;
    int restarts = 0;
    // Captured by reference, so one page can go through all the cases: the variable is changed
    // between clicks and read anew by each call.
    open([&gate, &end, &restarts] {
        ++restarts;
        return gatedRestart(&gate, end);
    });
    IconLabelButton *button = m_screen->serviceTab()->restartButton();
    EXPECT_EQ(button->label(), QStringLiteral("Dienste neu starten"));
    struct Case
    {
        const char *description;
        RestartEnd end;
        Theme::Severity severity;
        QString title;
        QString text;
    };
    // With "API fails" the restart itself went through and only the API is lacking, so the title
    // says both; with "breaks off" it did not. The last case repeats the first to show that
    // earlier errors leave nothing behind.
    const Case cases[] = {
        {"succeeds", RestartEnd::succeeds, Theme::Severity::Success, QStringLiteral("Dienste neu gestartet"),
         QString()},
        {"API fails", RestartEnd::apiFails, Theme::Severity::Error,
         QStringLiteral("Dienste neu gestartet, REST-API nicht verfügbar:"),
         QStringLiteral("Exception: Port bereits belegt")},
        {"breaks off", RestartEnd::breaksOff, Theme::Severity::Error,
         QStringLiteral("Dienste konnten nicht neu gestartet werden"), QStringLiteral("WatchdogService: stop failed")},
        // A later success says so again.
        {"succeeds again", RestartEnd::succeeds, Theme::Severity::Success, QStringLiteral("Dienste neu gestartet"),
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // Bars of the earlier case are closed, so the page must show none while the restart runs
        // and exactly one after it.
        for (InfoBar *earlier : m_screen->toasts()->toasts())
            earlier->closeButton()->click();
        // Has to be set before the click, since the click calls the operation, which takes the
        // value at once.
        end = c.end;
        button->click();
        // Checked without waiting: the button has to be busy by the time click() returns, which
        // also keeps a second click from starting another restart.
        EXPECT_TRUE(button->isBusy());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(m_screen->toasts()->toasts().isEmpty());
        // A trigger is not remembered. It has to come after the click, when the coroutine is
        // already waiting for it.
        gate.trigger();
        ASSERT_TRUE(waitUntil([button] { return !button->isBusy(); }));
        EXPECT_TRUE(button->isEnabled());
        const QList<InfoBar *> bars = m_screen->toasts()->toasts();
        ASSERT_EQ(bars.size(), 1);
        EXPECT_EQ(bars[0]->severity(), c.severity);
        EXPECT_EQ(bars[0]->title(), c.title);
        EXPECT_EQ(bars[0]->text(), c.text);
    }
    // Four cases with one click each: no click may start the services twice or not at all.
    EXPECT_EQ(restarts, 4);
}

// Never suspends, so a restart with it can be over quickly. Its user therefore waits for the bar
// and not for the busy state.
QCoro::Task<Result<void>> restartThatSucceeds()
{
    co_return Ok();
}

TEST_F(SettingsScreenTest, BarsOfWhatWasNotDoneStayUntilClosedWhileSuccessBarsGo)
{
    // Set before open(), which passes it to the page. With 1 ms, a bar that is still there after
    // the later steps is one that does not go by itself.
    m_toastDuration = 1ms;
    open(restartThatSucceeds);
    // A missing inbox and no outbox: the settings are stored but the system is not, which gives
    // the warning bar.
    m_screen->pfadeTab()->inboxField()->setText(m_dir.filePath(QStringLiteral("fehlt.sdx")));
    m_screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !m_screen->toasts()->toasts().isEmpty(); }));
    // A QPointer becomes null when its bar is deleted, so the test can keep hold of a bar and
    // notice its end without touching freed memory.
    const QPointer<InfoBar> warning = m_screen->toasts()->toasts().constLast();
    EXPECT_EQ(warning->severity(), Theme::Severity::Warning);
    // With the database closed the next save fails, which adds the error bar next to the warning.
    db().close();
    m_screen->saveButton()->click();
    // Two bars at once show that the warning has outlived the short toast duration.
    ASSERT_TRUE(waitUntil([this] { return m_screen->toasts()->toasts().size() == 2; }));
    const QPointer<InfoBar> error = m_screen->toasts()->toasts().constLast();
    EXPECT_EQ(error->title(), QStringLiteral("Fehler beim Speichern"));

    // A success shown after them goes by itself; the two before it are still there then.
    m_screen->serviceTab()->restartButton()->click();
    ASSERT_TRUE(waitUntil([this] { return m_screen->toasts()->toasts().size() == 3; }));
    const QPointer<InfoBar> restarted = m_screen->toasts()->toasts().constLast();
    EXPECT_EQ(restarted->title(), QStringLiteral("Dienste neu gestartet"));
    ASSERT_TRUE(waitUntil([&restarted] { return restarted.isNull(); }));
    // Compares the bars themselves and their order, not just their number: the warning and the
    // error must be the very ones seen before.
    EXPECT_EQ(m_screen->toasts()->toasts(), QList<InfoBar *>({warning.data(), error.data()}));

    error->closeButton()->click();
    EXPECT_EQ(m_screen->toasts()->toasts(), QList<InfoBar *>({warning.data()}));
}

TEST_F(SettingsScreenTest, TheUpdateCheckShowsANewerVersionOrThatNoneIsNeeded)
{
    // A feed answer and what the page makes of it. A missing title means that no bar is expected.
    struct Case
    {
        const char *description;
        /// None: nothing listens at the feed's address.
        std::optional<QByteArray> response;
        std::optional<QString> title;
        bool download;
    };
    // The page's version is 1.4.0: a feed with 1.5.0 offers a download, one with 1.4.0 says that
    // nothing is needed. A 404 and a feed that cannot be reached both end the check without a bar.
    const Case cases[] = {
        {"newer", testing_support::httpResponse(200, R"({"version":"1.5.0","url":"http://127.0.0.1/Velmora-1.5.0.msi"})"),
         QStringLiteral("Version 1.5.0 verfügbar"), true},
        {"same", testing_support::httpResponse(200, R"({"version":"1.4.0"})"),
         QStringLiteral("Velmora ist auf dem neuesten Stand"), false},
        {"not found", testing_support::httpResponse(404, "nope"), std::nullopt, false},
        {"unreachable", std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // Started even for the unreachable case, because it supplies the address. Closing it then
        // leaves a well-formed address where nobody answers.
        testing_support::CannedHttpServer feed(c.response.value_or(QByteArray()));
        m_feedUrl = feed.url();
        if (!c.response)
            feed.close();
        m_urls.opened.clear();
        // A new page for each case, as the feed's address is handed over when the page is built.
        open();
        AllgemeinTab *tab = m_screen->allgemeinTab();
        // Watches from before the click, so that even a check that fails at once is counted.
        QSignalSpy finished(tab, &AllgemeinTab::updateCheckFinished);
        tab->aboutCard()->updateButton()->click();
        EXPECT_TRUE(tab->aboutCard()->updateButton()->isBusy());
        ASSERT_TRUE(waitUntil([&finished] { return finished.size() == 1; }));
        EXPECT_FALSE(tab->aboutCard()->updateButton()->isBusy());
        // Exactly one request by now means that opening the page did not ask the feed by itself.
        // The closed server must have seen none.
        EXPECT_EQ(feed.requests, c.response ? 1 : 0);
        InfoBar *bar = tab->outcomeBar();
        // A bar has to exist exactly when a title is expected. Being fatal, this also guards the
        // use of the title below.
        ASSERT_EQ(bar != nullptr, c.title.has_value());
        if (!bar)
            continue;
        EXPECT_EQ(bar->title(), *c.title);
        // Only a newer version has something to fetch, so only its bar has an action button.
        ASSERT_EQ(bar->actionButton() != nullptr, c.download);
        if (c.download) {
            bar->actionButton()->click();
            // The address from the feed's answer goes to the URL opener unchanged and only once.
            EXPECT_EQ(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/Velmora-1.5.0.msi"))});
        }
    }
}

} // namespace
