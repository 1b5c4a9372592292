/*
 * Drives the patients list page against a real database file, a fake VDDS imaging program and a
 * file that serves as the Sidexis inbox. Tests insert orders through the DAO first, then open()
 * builds the screen and waits until its list and system filter are filled. From there they act by
 * taps, typed keys, clicks and dialog answers, and compare what the screen shows with what reached
 * the database, the inbox or the fake program's run log. Loading, sending and deleting go on in
 * the background, so tests wait for a condition or for runFinished before they look.
 */
#include "ui/features/orders/patients_list_screen.h"

#include "foundation/log/log_service.h"
#include "workflow/order_intake.h"
#include "workflow/patient_state_machine.h"
#include "workflow/reachability_service.h"
#include "workflow/settings_service.h"
#include "workflow/temp_service.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/view_preferences.h"
#include "store/database/database_test.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/settings_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "peers/sidexis/sidexis_message.h"
#include "peers/sidexis/sidexis_service.h"
#include "peers/vdds/vdds_service.h"
#include "peers/vdds/vdds_stage3_processor.h"
#include "ui/features/orders/order_card.h"
#include "ui/features/orders/order_card_delegate.h"
#include "ui/features/orders/order_card_layout.h"
#include "ui/features/orders/order_card_text.h"
#include "ui/features/orders/order_list_view.h"
#include "ui/features/orders/patients_list_model.h"
#include "support/io_gate.h"
#include "support/motion_on.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <functional>

using namespace std::chrono_literals;

namespace {

using database_testing::RawConnection;

// Holds the whole object graph the screen needs as members, so the repositories and services
// outlive any screen a test opens and destroys. Tests may therefore drop the screen halfway
// through and still watch work that goes on without it.
class PatientsListScreenTest : public database_testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        // Both services are process-wide, so whatever an earlier test left in them is dropped
        // before they are pointed at this test's folder. The temp folder matters beyond logging:
        // the fake imaging program reads its scenario from there and writes its run log there.
        LogService::resetForTesting();
        TempService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        ASSERT_TRUE(run(TempService::initialize(m_dir.path())).isOk());
        // These two systems are the baseline for the tests: the filter lists them as entry 1 (Fake
        // imaging) and entry 2 (Sidexis), after the entry for all systems. Another system shifts
        // the counts that tests expect.
        addImagingSystem(QStringLiteral("FAKE"), QStringLiteral("Fake imaging"), QStringLiteral("VDDS"));
        addImagingSystem(QStringLiteral("SIDEXIS"), QStringLiteral("Sidexis"), QStringLiteral("SLIDA"));
    }
    void TearDown() override
    {
        // The screen goes first, while the services it works with are still set up.
        m_screen.reset();
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    // Registers a system under the key "sys-" plus its bvs, which tests rely on when they delete
    // or change one later, as with "sys-SIDEXIS". A SLIDA system gets just an inbox file. Other
    // interfaces get the fake program for each of the three exchange stages.
    void addImagingSystem(const QString &bvs, const QString &name, const QString &interface)
    {
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-") + bvs;
        system.bvs = bvs;
        system.name = name;
        system.bvsInterface = interface;
        if (interface == QLatin1String("SLIDA")) {
            // No mmoexport path is set here. That is harmless while reachability is not being
            // checked, but makes Sidexis count as unreachable as soon as a test starts the
            // service.
            system.patdatimport = inboxPath();
        } else {
            system.patdatimport = QStringLiteral(FAKE_BVS_PATH);
            system.mmoinfexport = QStringLiteral(FAKE_BVS_PATH);
            system.mmoexport = QStringLiteral(FAKE_BVS_PATH);
        }
        run(db().systemDao().upsert(system));
    }

    /// An order created at `created` seconds after 1970 (larger is newer).
    void addOrder(const QString &key, const QString &bvs, qint64 created, const QString &state = "PATDATIMPORT")
    {
        // The base order supplies the remaining fields, such as the first name Erika that shows up
        // in expected texts. Patient id and last name derive from the key, so expectations can be
        // read off it: key "new" gives "Name new" with PatID "new".
        PartialPatient patient = order(key, bvs);
        patient.state = state;
        patient.patid = key;
        patient.lastname = QStringLiteral("Name ") + key;
        patient.createdAt = QDateTime::fromSecsSinceEpoch(created);
        run(db().patientDao().insertPatient(patient));
    }

    // Shared by the Sidexis system's configuration and by inboxPatients(), so what is sent and
    // what is read back meet in one file.
    QString inboxPath() const { return m_dir.filePath(QStringLiteral("sidexis-inbox.dat")); }

    // Builds and shows the screen, then blocks until it is usable. Orders and systems that the
    // first load should contain must be stored before the call. Calling it again replaces the
    // screen; the new one is constructed before the old one is destroyed.
    PatientsListScreen &open(std::optional<bool> processingRunning = std::nullopt,
                             const ViewPreferences *preferences = nullptr)
    {
        PatientsListScreen::Dependencies dependencies;
        dependencies.patientDao = &db().patientDao();
        dependencies.systemDao = &db().systemDao();
        dependencies.services = {&m_patients, &m_mmos, &m_intake, m_imageStore.io()};
        dependencies.processingRunning = processingRunning;
        dependencies.reachability = &m_reachability;
        dependencies.preferences = preferences;
        m_screen = std::make_unique<PatientsListScreen>(std::move(dependencies),
                                                        PatientsListScreen::Timing{50ms, 50ms});
        m_screen->resize(1000, 700);
        m_screen->show();
        // EXPECT is used because the ASSERT macros can't be used in a function that returns a
        // value. A failed wait is thus reported, but the test carries on.
        EXPECT_TRUE(waitUntil([this] { return !m_screen->isLoading(); }));
        const int systems = static_cast<int>(run(db().systemDao().getAll()).size());
        // The box holds one entry more than there are systems, the leading "Alle Systeme": two
        // systems make three entries. The number is read from the database, so it also fits tests
        // that add or delete a system. Without this wait a test could pick an index before the box
        // has it.
        EXPECT_TRUE(waitUntil([this, systems] { return m_screen->filterBox()->count() == systems + 1; }));
        return *m_screen;
    }

    // Needs an open screen, so it can't be used after m_screen.reset().
    PatientsListModel &model() { return *m_screen->model(); }

    // Keys of the orders from top to bottom as the model lists them, after filter and search.
    // Comparing the whole list checks both membership and sorting.
    QStringList displayedKeys()
    {
        QStringList keys;
        for (const Patient &patient : model().displayed())
            keys.append(patient.pkUuid);
        return keys;
    }

    // Position in the list as currently shown, or -1 for an order that is filtered out or not
    // loaded yet.
    int row(const QString &key) { return static_cast<int>(displayedKeys().indexOf(key)); }

    // Selects as a tap with the given modifiers would, addressing the order by key so tests do not
    // depend on row numbers. The order has to be displayed. A failed assertion leaves just this
    // helper, so the calling test goes on.
    void tap(const QString &key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_GE(row(key), 0) << key.toStdString();
        m_screen->_tapSelect(row(key), modifiers);
    }

    // Sorted by key, because the order in which the selection hands out its ids is not part of
    // what is tested. Expected lists must therefore be alphabetical, whatever order the taps came
    // in.
    QStringList selected() const
    {
        QStringList keys(m_screen->selection().ids().begin(), m_screen->selection().ids().end());
        keys.sort();
        return keys;
    }

    /// Clicks the button and waits for the run it starts to end.
    void clickAndWait(IconLabelButton *button)
    {
        // The spy has to exist before the click, or a run that ends within the click itself would
        // go unnoticed.
        QSignalSpy finished(m_screen.get(), &PatientsListScreen::runFinished);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        // The count is looked at first because wait() reports only signals that arrive after it is
        // called; without that check a run that has already ended would cost the full 30 seconds
        // and then fail.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    }

    /// Answers the open dialog and waits for the run to end.
    void answerAndWait(bool confirm)
    {
        ConfirmDialog *dialog = m_screen->openDialog();
        ASSERT_NE(dialog, nullptr);
        // A cancelled dialog ends its run as well, so runFinished is awaited for both answers.
        // After it, tests can check that a refusal had no effect.
        QSignalSpy finished(m_screen.get(), &PatientsListScreen::runFinished);
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    }

    // Reads one column through a separate connection to the database file, so a test sees what was
    // really stored and not what the screen or its model holds. It works after the screen is gone,
    // too.
    QString stored(const QString &key, const char *column)
    {
        RawConnection raw(m_path);
        return raw.text(QStringLiteral("SELECT %1 FROM patients WHERE pk_uuid = '%2'")
                            .arg(QLatin1String(column), key)
                            .toUtf8()
                            .constData());
    }

    /// How many exchange programs the fake imaging system ran.
    int exchangeRuns() const
    {
        // The program logs an entry when it starts, so a run is counted while it is still going
        // on. Tests use that to act in the middle of an exchange.
        QFile log(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs-runs.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        // A missing log file was answered with 0 above: no program has run yet.
        return static_cast<int>(log.readAll().count("\"event\":\"start\""));
    }

    /// The patient ids of the N messages in the Sidexis inbox.
    QStringList inboxPatients() const
    {
        // A missing inbox gives an empty list, which is how tests see that nothing was sent to
        // Sidexis.
        QFile file(inboxPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = file.readAll();
        QStringList patids;
        // Walks the file message by message: each step advances by the length the message declares
        // about itself. The loop ends where no framed message begins, which includes the end of
        // the data. Messages with a token other than N are stepped over.
        for (qsizetype offset = 0; SidexisMessage::isFramedAt(data, offset);) {
            const qsizetype length = SidexisMessage::declaredLength(data, offset);
            const QList<QByteArray> pieces = SidexisMessage::pieces(data.mid(offset, length));
            // value() yields an empty entry instead of failing when a message has too few pieces.
            // The index is two higher than the field number, so field 3 is piece 5.
            if (SidexisMessage::token(pieces) == 'N')
                patids.append(QString::fromLatin1(pieces.value(5))); // field 3 of an N message
            offset += length;
        }
        return patids;
    }

    // Members are initialised in the order of declaration and destroyed in reverse. Each service
    // must therefore stand below the ones it is given: m_intake, for instance, takes the
    // repositories, both exchange services, the state machine and m_stage3. The database has to be
    // ready before any of this runs, since db() is already called here and not in SetUp().
    PatientRepositoryImpl m_patients{&db().patientDao()};
    MmoRepositoryImpl m_mmos{&db().mmoDao()};
    SystemRepositoryImpl m_systems{&db().systemDao()};
    // Not started unless a test looks at it: until then every system counts as reachable.
    ReachabilityService m_reachability{m_systems, PathChecks::local(), 1h};
    SettingsRepositoryImpl m_settingsRepository{&db().settingsDao()};
    SettingsService m_settings{&m_settingsRepository};
    PatientStateMachine m_stateMachine{m_patients};
    VddsService m_vdds{10s, 10ms, 10ms};
    SidexisService m_sidexis{m_settings};
    VddsStage3Processor m_stage3{m_vdds, m_systems, m_mmos, m_stateMachine, m_settings};
    OrderIntake m_intake{m_patients, m_systems, m_mmos, m_vdds, m_sidexis, m_stateMachine, m_stage3};
    // The screen's image file work passes through this gate. It lets work through until a test
    // arms it, so in the other tests image files are really deleted.
    testing_support::IoGate m_imageStore{QStringLiteral("delete image files")};
    // Declared last, so it would be destroyed first, ahead of everything it points to.
    std::unique_ptr<PatientsListScreen> m_screen;
};

// Being finished outweighs age: "done" is the newest at 900 but comes last, while the two
// unfinished orders are sorted newest first, 500 before 100.
TEST_F(PatientsListScreenTest, ListsUnfinishedOrdersFirstAndCountsThem)
{
    addOrder(QStringLiteral("done"), QStringLiteral("FAKE"), 900, QStringLiteral("DONE"));
    addOrder(QStringLiteral("old"), QStringLiteral("FAKE"), 100);
    addOrder(QStringLiteral("new"), QStringLiteral("SIDEXIS"), 500, QStringLiteral("MMOINFEXPORT"));

    open(true);
    EXPECT_EQ(displayedKeys(), QStringList({"new", "old", "done"}));
    EXPECT_EQ(m_screen->countText(), QStringLiteral("3 Auftrag/Aufträge"));
    EXPECT_EQ(m_screen->statusText(), QStringLiteral("Hintergrundservice aktiv"));
    EXPECT_EQ(m_screen->filterBox()->itemText(0), QStringLiteral("Alle Systeme"));
    EXPECT_EQ(m_screen->filterBox()->itemText(1), QStringLiteral("Fake imaging"));
    // Nothing is selected yet, so there is nothing the three buttons could act on.
    for (IconLabelButton *button : {m_screen->sendButton(), m_screen->fetchButton(), m_screen->deleteButton()})
        EXPECT_FALSE(button->isEnabled()) << button->label().toStdString();
    // The accessible text carries what the card shows by name: the system's display name instead
    // of its key, and a readable status for the state MMOINFEXPORT.
    EXPECT_EQ(model().data(model().index(0), Qt::AccessibleTextRole).toString(),
              QStringLiteral("Name new, Erika, PatID new, BVS Sidexis, Status: Bildinformation"));
}

// open() without an argument passes no processing state at all, which the screen must show like a
// stopped service and not leave blank.
TEST_F(PatientsListScreenTest, EmptyStoreSaysSoAndUnknownProcessingCountsAsInactive)
{
    open();
    EXPECT_EQ(m_screen->message(), QStringLiteral("Keine Aufträge vorhanden."));
    EXPECT_EQ(m_screen->countText(), QStringLiteral("0 Auftrag/Aufträge"));
    EXPECT_EQ(m_screen->statusText(), QStringLiteral("Hintergrundservice inaktiv"));
}

// Orders o0 and o1 belong to Fake imaging, o2 to o4 to Sidexis, and o4 is hidden. That gives 4
// orders at first, 5 with hidden ones shown and 2 for Fake imaging alone.
TEST_F(PatientsListScreenTest, FilterAndHiddenSwitchChangeWhatIsListedAndCounted)
{
    for (int i = 0; i < 5; ++i)
        addOrder(QStringLiteral("o%1").arg(i), i < 2 ? QStringLiteral("FAKE") : QStringLiteral("SIDEXIS"), 100 + i);
    run(db().patientDao().updateHidden(QStringLiteral("o4")));
    open();
    EXPECT_EQ(m_screen->countText(), QStringLiteral("4 Auftrag/Aufträge"));

    m_screen->showHiddenSwitch()->click();
    // The hidden order only arrives some time after the click, hence the wait. The system filter
    // below takes effect at once and is checked without one.
    ASSERT_TRUE(waitUntil([this] { return model().rowCount() == 5; }));
    EXPECT_EQ(m_screen->countText(), QStringLiteral("5 Auftrag/Aufträge"));

    m_screen->filterBox()->setCurrentIndex(1);
    // Setting the index from code does not make a combo box emit activated(); Qt sends that for a
    // user's choice. The test has to emit it itself to stand in for the user.
    Q_EMIT m_screen->filterBox()->activated(1);
    EXPECT_EQ(displayedKeys(), QStringList({"o1", "o0"}));
    EXPECT_EQ(m_screen->countText(), QStringLiteral("2 Auftrag/Aufträge"));

    // The signal's argument is what counts here; the box's own index was not set back.
    Q_EMIT m_screen->filterBox()->activated(0);
    EXPECT_EQ(model().rowCount(), 5);
}

// Adds people with real names, and typing into the search field, to the base fixture.
class PatientsListScreenSearchTest : public PatientsListScreenTest
{
protected:
    // The patient id is "10" followed by the key, so key "2" becomes 102 and can be searched for
    // by number. Names are given freely, since the search tests depend on their umlauts.
    void addPerson(const QString &key, const QString &bvs, qint64 created, const QString &lastname,
                   const QString &firstname)
    {
        PartialPatient patient = order(key, bvs);
        patient.patid = QStringLiteral("10") + key;
        patient.lastname = lastname;
        patient.firstname = firstname;
        patient.createdAt = QDateTime::fromSecsSinceEpoch(created);
        run(db().patientDao().insertPatient(patient));
    }

    /// Types into the search field as staff do, key by key (umlauts too, which QTest's
    /// character keys do not know).
    void type(const QString &text)
    {
        // Each character is its own key click, so the list is filtered after every one, as in real
        // use. The key code is left unknown because the line edit inserts the text that comes with
        // the event. The click goes to the field directly, wherever the focus is.
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, m_screen->searchField(), Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
        }
    }
};

// Covers how a search matches: ignoring case, with "ue" and "ü" taken as equal, and in last name,
// first name and patient id alike.
TEST_F(PatientsListScreenSearchTest, TypingFiltersTheListAndTheCountFollows)
{
    addPerson(QStringLiteral("1"), QStringLiteral("FAKE"), 400, QStringLiteral("Müller"), QStringLiteral("Erika"));
    addPerson(QStringLiteral("2"), QStringLiteral("SIDEXIS"), 300, QStringLiteral("Jäger"), QStringLiteral("Paul"));
    addPerson(QStringLiteral("3"), QStringLiteral("FAKE"), 200, QStringLiteral("Huber"), QStringLiteral("Jürgen"));
    open();
    QLineEdit *search = m_screen->searchField();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Name oder PatID suchen"));
    EXPECT_EQ(search->accessibleName(), QStringLiteral("Name oder PatID suchen"));

    // The steps build on each other, because the field is not cleared between them: it holds "m",
    // then "mue", then "muex". The first two find Müller, the last one nobody.
    const struct
    {
        QString typed;
        QStringList shown;
        QString count;
    } steps[] = {
        {QStringLiteral("m"), {"1"}, QStringLiteral("1 Auftrag/Aufträge")},
        {QStringLiteral("ue"), {"1"}, QStringLiteral("1 Auftrag/Aufträge")},
        {QStringLiteral("x"), {}, QStringLiteral("0 Auftrag/Aufträge")},
    };
    for (const auto &step : steps) {
        type(step.typed);
        // Checked without waiting: list and count have to be right as soon as the key event has
        // been handled.
        EXPECT_EQ(displayedKeys(), step.shown) << search->text().toStdString();
        EXPECT_EQ(m_screen->countText(), step.count) << search->text().toStdString();
    }
    // A search without hits shows the same message as an empty store.
    EXPECT_EQ(m_screen->message(), QStringLiteral("Keine Aufträge vorhanden."));

    search->clear();
    EXPECT_EQ(displayedKeys(), QStringList({"1", "2", "3"}));
    EXPECT_EQ(m_screen->countText(), QStringLiteral("3 Auftrag/Aufträge"));
    // Upper case with the umlaut spelled out still finds the first name Jürgen.
    type(QStringLiteral("JUE"));
    EXPECT_EQ(displayedKeys(), QStringList({"3"}));
    search->clear();
    // Matches the patient id of key "2", which is "10" plus the key.
    type(QStringLiteral("102"));
    EXPECT_EQ(displayedKeys(), QStringList({"2"}));
    EXPECT_TRUE(m_screen->message().isEmpty());
}

// The umlaut rule works the other way round too: typing "müller" also finds "Mueller". The two are
// in different systems, so each filter can be seen to narrow the result of the other.
TEST_F(PatientsListScreenSearchTest, SystemFilterAndSearchCombine)
{
    addPerson(QStringLiteral("1"), QStringLiteral("FAKE"), 400, QStringLiteral("Müller"), QStringLiteral("Erika"));
    addPerson(QStringLiteral("2"), QStringLiteral("SIDEXIS"), 300, QStringLiteral("Mueller"), QStringLiteral("Paul"));
    addPerson(QStringLiteral("3"), QStringLiteral("FAKE"), 200, QStringLiteral("Huber"), QStringLiteral("Jürgen"));
    open();
    type(QStringLiteral("müller"));
    EXPECT_EQ(displayedKeys(), QStringList({"1", "2"}));

    // Index 2 leaves just the Sidexis order out of the two that the search found.
    m_screen->filterBox()->setCurrentIndex(2);
    Q_EMIT m_screen->filterBox()->activated(2); // Sidexis
    EXPECT_EQ(displayedKeys(), QStringList({"2"}));
    EXPECT_EQ(m_screen->countText(), QStringLiteral("1 Auftrag/Aufträge"));

    // The search stays when the system changes, and the system when the search does.
    Q_EMIT m_screen->filterBox()->activated(1); // Fake imaging
    EXPECT_EQ(displayedKeys(), QStringList({"1"}));
    m_screen->searchField()->clear();
    // With the search gone the system filter still holds: 1 and 3 are the Fake imaging orders,
    // while 2 stays out.
    EXPECT_EQ(displayedKeys(), QStringList({"1", "3"}));
    EXPECT_EQ(m_screen->countText(), QStringLiteral("2 Auftrag/Aufträge"));

    // A delivery while searching is searched too.
    type(QStringLiteral("hub"));
    // Inserted behind the screen's back through the DAO. Before it, "hub" within Fake imaging
    // matched Huber alone, so a second row shows that the new order was noticed and passed both
    // filters. At 500 it is newer than Huber's 200 and comes first.
    addPerson(QStringLiteral("4"), QStringLiteral("FAKE"), 500, QStringLiteral("Hubmann"), QStringLiteral("Eva"));
    ASSERT_TRUE(waitUntil([this] { return model().rowCount() == 2; }));
    EXPECT_EQ(displayedKeys(), QStringList({"4", "3"}));
}

// The data is chosen so that each filtered list is still long enough to scroll. Of 40 orders, 30
// are called Berg and half belong to Fake imaging: "b" and "ber" leave 30, adding the system
// leaves 15, clearing the search gives 20, and all systems give 40 again.
TEST_F(PatientsListScreenSearchTest, ChangingEitherFilterScrollsTheListToTheTop)
{
    for (int i = 0; i < 40; ++i) {
        addPerson(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 ? QStringLiteral("FAKE") : QStringLiteral("SIDEXIS"),
                  1000 - i, i < 30 ? QStringLiteral("Berg") : QStringLiteral("Tal"), QStringLiteral("Erika"));
    }
    open();
    QScrollBar *scrollBar = m_screen->listView()->verticalScrollBar();
    // Tells whether the list could be scrolled at all. If it fits the window the value stays 0,
    // and the later check for 0 would prove nothing.
    const auto scrollDown = [scrollBar] {
        scrollBar->setValue(scrollBar->maximum());
        return scrollBar->value() > 0;
    };
    // The order of the entries matters, since each change starts from the filters the previous
    // ones have set.
    const struct
    {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"search typed", [this] { type(QStringLiteral("b")); }},
        {"search extended", [this] { type(QStringLiteral("er")); }},
        {"system picked", [this] { Q_EMIT m_screen->filterBox()->activated(1); }},
        {"search cleared", [this] { m_screen->searchField()->clear(); }},
        {"all systems", [this] { Q_EMIT m_screen->filterBox()->activated(0); }},
    };
    for (const auto &c : changes) {
        ASSERT_TRUE(scrollDown()) << c.name;
        c.change();
        // Lets pending layout and scroll events take effect before the position is read, so a late
        // jump away from the top would be caught.
        QCoreApplication::processEvents();
        EXPECT_EQ(scrollBar->value(), 0) << c.name;
    }
}

TEST_F(PatientsListScreenSearchTest, CtrlFFocusesTheSearchFieldAndSelectsItsText)
{
    addPerson(QStringLiteral("1"), QStringLiteral("FAKE"), 400, QStringLiteral("Müller"), QStringLiteral("Erika"));
    open();
    QApplication::setActiveWindow(m_screen.get());
    // A widget has the keyboard focus only within the active window, so the focus checks below
    // would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    m_screen->searchField()->setText(QStringLiteral("mül"));
    // Moves the focus away on purpose, so that finding it in the search field afterwards can be
    // put down to the shortcut.
    m_screen->listView()->setFocus();
    ASSERT_FALSE(m_screen->searchField()->hasFocus());

    QTest::keyClick(m_screen->listView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(m_screen->searchField()->hasFocus());
    EXPECT_EQ(m_screen->searchField()->selectedText(), QStringLiteral("mül"));
    // Typing now replaces the old search.
    type(QStringLiteral("x"));
    EXPECT_EQ(m_screen->searchField()->text(), QStringLiteral("x"));
}

// By age the list reads b (300), c (200), a (100). The dialog offers to send the first order per
// system, which is therefore b, the newest, and not the one with the lowest key or the first one
// stored.
TEST_F(PatientsListScreenTest, ConflictDialogNamesTheSystemAndOnlyTheNewestIsSent)
{
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 100);
    addOrder(QStringLiteral("b"), QStringLiteral("FAKE"), 300);
    addOrder(QStringLiteral("c"), QStringLiteral("FAKE"), 200);
    open();
    tap(QStringLiteral("b"));
    // The range from b down to a takes in c, which lies between them.
    tap(QStringLiteral("a"), Qt::ShiftModifier);
    ASSERT_EQ(selected(), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(m_screen->fetchButton()->isEnabled());

    m_screen->sendButton()->click();
    ASSERT_NE(m_screen->openDialog(), nullptr);
    EXPECT_EQ(m_screen->openDialog()->title(), QStringLiteral("Mehrere Aufträge pro BVS"));
    // The no-break spaces keep each number on one line with its word, so they must be matched
    // exactly.
    EXPECT_EQ(m_screen->openDialog()->message(),
              QStringLiteral("Pro BVS darf nur 1\u00A0Auftrag gleichzeitig gesendet werden.\n\n• Fake imaging: "
                             "3\u00A0Aufträge\n\nEs wird jeweils nur der erste Auftrag pro BVS gesendet."));
    EXPECT_EQ(m_screen->openDialog()->confirmButton()->text(), QStringLiteral("Ersten pro BVS senden"));
    // While the question is open the button is locked, so a second run can't be started on top of
    // it.
    EXPECT_FALSE(m_screen->sendButton()->isEnabled());
    answerAndWait(false);
    EXPECT_EQ(exchangeRuns(), 0);
    // Refusing leaves the selection as it was, so the user can change it and try again. After a
    // run that was carried out it is empty, as checked at the end.
    EXPECT_EQ(selected(), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(m_screen->sendButton()->isEnabled());

    m_screen->sendButton()->click();
    answerAndWait(true);
    EXPECT_EQ(exchangeRuns(), 1);
    // Only b moves on to the next state; a and c keep theirs and can be sent later.
    EXPECT_EQ(stored(QStringLiteral("b"), "state"), QStringLiteral("MMOINFEXPORT"));
    EXPECT_EQ(stored(QStringLiteral("a"), "state"), QStringLiteral("PATDATIMPORT"));
    EXPECT_EQ(stored(QStringLiteral("c"), "state"), QStringLiteral("PATDATIMPORT"));
    EXPECT_TRUE(selected().isEmpty());
}

// Two orders for one system would raise the question if they were VDDS orders. For Sidexis the
// screen picks the newest without asking, and fetching is not offered because no VDDS order is
// selected.
TEST_F(PatientsListScreenTest, SidexisOrdersAreSentWithoutDialogOnlyTheNewestAndCannotFetch)
{
    addOrder(QStringLiteral("older"), QStringLiteral("SIDEXIS"), 100);
    addOrder(QStringLiteral("newer"), QStringLiteral("SIDEXIS"), 200);
    open();
    tap(QStringLiteral("older"));
    tap(QStringLiteral("newer"), Qt::ControlModifier);
    EXPECT_FALSE(m_screen->fetchButton()->isEnabled());

    clickAndWait(m_screen->sendButton());
    EXPECT_EQ(m_screen->openDialog(), nullptr);
    EXPECT_EQ(inboxPatients(), QStringList({"newer"}));
    // The sender changes no order.
    EXPECT_EQ(stored(QStringLiteral("newer"), "state"), QStringLiteral("PATDATIMPORT"));
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(PatientsListScreenTest, AnOrderWithoutSystemGetsItsErrorAndTheOthersAreStillSent)
{
    addOrder(QStringLiteral("vdds"), QStringLiteral("FAKE"), 100);
    {
        // Only a connection without foreign keys can leave an order without its system.
        RawConnection raw(m_path);
        // The raw connection is closed at the end of this block, before the screen opens and reads
        // the row.
        ASSERT_EQ(raw.exec("INSERT INTO patients (pk_uuid, state, bvs, patid, lastname, firstname, hidden, "
                           "pregnancy, created_at) VALUES ('lost', 'PATDATIMPORT', 'GONE', 'L1', 'Lost', 'Lisa', 0, "
                           "0, 500)"),
                  SQLITE_OK);
    }
    open();
    tap(QStringLiteral("lost"));
    tap(QStringLiteral("vdds"), Qt::ShiftModifier);
    ASSERT_EQ(selected(), QStringList({"lost", "vdds"}));

    clickAndWait(m_screen->sendButton());
    // The failure is recorded on the order it belongs to, naming the missing system by its key as
    // there is no display name, and the run goes on with the next order.
    EXPECT_EQ(stored(QStringLiteral("lost"), "errortext"), QStringLiteral("BVS GONE nicht konfiguriert"));
    EXPECT_EQ(stored(QStringLiteral("vdds"), "state"), QStringLiteral("MMOINFEXPORT"));
    EXPECT_EQ(exchangeRuns(), 1);
}

TEST_F(PatientsListScreenTest, FailingExchangeIsRecordedOnItsOrder)
{
    addOrder(QStringLiteral("v"), QStringLiteral("FAKE"), 100);
    // The fake program takes its behaviour from this file. Without the file it answers normally,
    // so tests write it just when they want something else.
    QFile scenario(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(R"({"reply": "error", "errorText": "Gerät belegt"})");
    // Closing writes out what is still buffered. The program is a process of its own and must find
    // the complete file when it starts.
    scenario.close();
    open();
    tap(QStringLiteral("v"));
    clickAndWait(m_screen->sendButton());
    // The stored text puts a code for the failed stage in front of the program's own message. The
    // state stays unchanged, so the order can be sent again.
    EXPECT_EQ(stored(QStringLiteral("v"), "errortext"), QStringLiteral("[STAGE1_BVS_ERROR] Gerät belegt"));
    EXPECT_EQ(stored(QStringLiteral("v"), "state"), QStringLiteral("PATDATIMPORT"));
}

// Deleting goes by the whole selection, including orders that the filter hides. That is why the
// dialog says 2 although one card is visible: the count is the user's sole hint that more is
// affected.
TEST_F(PatientsListScreenTest, FilteredOutSelectionIsNotSentButCountedAndDeleted)
{
    addOrder(QStringLiteral("vdds"), QStringLiteral("FAKE"), 100);
    addOrder(QStringLiteral("sidexis"), QStringLiteral("SIDEXIS"), 200);
    open();
    tap(QStringLiteral("sidexis"));
    tap(QStringLiteral("vdds"), Qt::ControlModifier);
    Q_EMIT m_screen->filterBox()->activated(1); // Fake imaging
    ASSERT_EQ(displayedKeys(), QStringList({"vdds"}));

    m_screen->deleteButton()->click();
    ASSERT_NE(m_screen->openDialog(), nullptr);
    EXPECT_EQ(m_screen->openDialog()->title(), QStringLiteral("Aufträge löschen"));
    // The number stays with its word however the dialog wraps.
    EXPECT_EQ(m_screen->openDialog()->message(), QStringLiteral("2\u00A0Auftrag/Aufträge unwiderruflich löschen?"));
    answerAndWait(false);
    EXPECT_EQ(selected(), QStringList({"sidexis", "vdds"}));

    m_screen->deleteButton()->click();
    answerAndWait(true);
    EXPECT_TRUE(waitUntil([this] { return model().rowCount() == 0; }));
    // An empty list is no proof here, since the filter hides the Sidexis order anyway. Counting
    // the rows in the database shows that both are gone.
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM patients"), 0);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_TRUE(inboxPatients().isEmpty());
}

// The counterpart to deleting: sending covers just the selected orders that are visible. The
// Sidexis order is selected but filtered out, so its inbox stays empty.
TEST_F(PatientsListScreenTest, FilteredOutSelectionIsNotSent)
{
    addOrder(QStringLiteral("vdds"), QStringLiteral("FAKE"), 100);
    addOrder(QStringLiteral("sidexis"), QStringLiteral("SIDEXIS"), 200);
    open();
    tap(QStringLiteral("sidexis"));
    tap(QStringLiteral("vdds"), Qt::ControlModifier);
    Q_EMIT m_screen->filterBox()->activated(1);

    clickAndWait(m_screen->sendButton());
    EXPECT_EQ(stored(QStringLiteral("vdds"), "state"), QStringLiteral("MMOINFEXPORT"));
    EXPECT_TRUE(inboxPatients().isEmpty());
    // The whole selection is cleared, the hidden part too.
    EXPECT_TRUE(selected().isEmpty());
}

// Fetching is the step after sending. It runs the fake program for an order in MMOINFEXPORT,
// stores the one image it reports and moves the order to MMOINFEXPORT_READY.
TEST_F(PatientsListScreenTest, FetchingRecordsTheImagesOfVddsOrders)
{
    addOrder(QStringLiteral("v"), QStringLiteral("FAKE"), 100, QStringLiteral("MMOINFEXPORT"));
    open();
    tap(QStringLiteral("v"));
    clickAndWait(m_screen->fetchButton());
    EXPECT_EQ(stored(QStringLiteral("v"), "state"), QStringLiteral("MMOINFEXPORT_READY"));
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM mmos WHERE patient_uuid = 'v'"), 1);
    EXPECT_TRUE(selected().isEmpty());
}

// Adds orders with image files on disk, so tests can see that deletion takes in the files as well
// as the rows.
class PatientsListScreenDeletionTest : public PatientsListScreenTest
{
protected:
    // Writes a small file and registers it as an image of the order. The returned path lets the
    // test check the file later. Its content does not matter, as tests look only at whether it
    // exists.
    QString addImage(const QString &orderKey, const QString &name)
    {
        // Succeeds when the folder is already there, so the helper can be called repeatedly.
        QDir(m_dir.path()).mkpath(QStringLiteral("images"));
        const QString path = QDir(m_dir.filePath(QStringLiteral("images"))).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x-ray");
        PartialMmo image;
        image.patientUuid = orderKey;
        image.mmoid = name;
        image.filePath = path;
        run(m_mmos.create(image));
        return path;
    }
};

// Two images belong to the deleted order and one to the other. After the run one image row and one
// file have to remain, which catches a deletion that reaches too far as well as one that stops
// short.
TEST_F(PatientsListScreenDeletionTest, DeletingRemovesRowsAndImageFiles)
{
    addOrder(QStringLiteral("gone"), QStringLiteral("FAKE"), 100, QStringLiteral("MMOEXPORT_READY"));
    addOrder(QStringLiteral("kept"), QStringLiteral("FAKE"), 200, QStringLiteral("MMOEXPORT_READY"));
    const QString first = addImage(QStringLiteral("gone"), QStringLiteral("one.png"));
    const QString second = addImage(QStringLiteral("gone"), QStringLiteral("two.png"));
    const QString other = addImage(QStringLiteral("kept"), QStringLiteral("three.png"));
    open();
    tap(QStringLiteral("gone"));
    m_screen->deleteButton()->click();
    // For a single order the dialog names the patient; the count is used for several.
    EXPECT_EQ(m_screen->openDialog()->message(),
              QStringLiteral("Auftrag von Name gone, Erika unwiderruflich löschen?"));
    answerAndWait(true);

    EXPECT_TRUE(waitUntil([this] { return displayedKeys() == QStringList({"kept"}); }));
    // Checked without a further wait: the files have to be gone by the time the run reports its
    // end.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(other));
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM mmos"), 1);
}

TEST_F(PatientsListScreenDeletionTest, TheQuestionRefusesEnterAndEscAndOnlyLoeschenDeletes)
{
    // The confirming case must come last. It removes the one order that the earlier cases still
    // need.
    const struct
    {
        const char *name;
        std::function<void(ConfirmDialog *)> answer;
        bool deleted;
    } cases[] = {
        {"Enter", [](ConfirmDialog *dialog) { QTest::keyClick(dialog->focusWidget(), Qt::Key_Return); }, false},
        {"Esc", [](ConfirmDialog *dialog) { QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape); }, false},
        {"Löschen", [](ConfirmDialog *dialog) { dialog->confirmButton()->click(); }, true},
    };
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 100, QStringLiteral("MMOEXPORT_READY"));
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tap(QStringLiteral("a"));
        ASSERT_EQ(selected(), QStringList({"a"}));
        // The spy is set up here and not through answerAndWait(), because that helper can only
        // click and two of the answers are key presses.
        QSignalSpy finished(m_screen.get(), &PatientsListScreen::runFinished);
        m_screen->deleteButton()->click();
        ConfirmDialog *dialog = m_screen->openDialog();
        ASSERT_NE(dialog, nullptr);
        // This is what makes Enter harmless: it acts on the focused button, and that is the one
        // for cancelling.
        EXPECT_EQ(dialog->focusWidget(), dialog->cancelButton());
        EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Löschen"));
        c.answer(dialog);
        ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
        RawConnection raw(m_path);
        EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM patients"), c.deleted ? 0 : 1);
        if (!c.deleted) {
            // Cancelled: the selection stays; tapped again below it would be cleared.
            EXPECT_EQ(selected(), QStringList({"a"}));
            // A plain tap on the sole selected order clears the selection, so that the next case's
            // tap selects it again.
            m_screen->_tapSelect(row(QStringLiteral("a")), Qt::NoModifier);
        }
    }
}

TEST_F(PatientsListScreenTest, TheShortcutsSelectEverythingFindAndDeleteAndTheButtonNamesItsKey)
{
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 100);
    addOrder(QStringLiteral("b"), QStringLiteral("SIDEXIS"), 200);
    addOrder(QStringLiteral("c"), QStringLiteral("FAKE"), 300);
    open();
    m_screen->activateWindow();
    // Shortcuts are handled for the active window, so the key presses must wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    EXPECT_EQ(m_screen->deleteButton()->toolTip(), QStringLiteral("Löschen (Entf)"));
    EXPECT_EQ(m_screen->searchField()->toolTip(), QStringLiteral("Name oder PatID suchen (Strg+F)"));
    // With the focus in the search field, Strg+A would select the text there and not the orders.
    m_screen->listView()->setFocus();

    // Strg+A takes the list as shown, not the orders the filter hides.
    Q_EMIT m_screen->filterBox()->activated(1); // Fake imaging
    QTest::keyClick(m_screen->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    // Order b belongs to Sidexis and is filtered out, so it stays unselected until the filter is
    // lifted below.
    EXPECT_EQ(selected(), QStringList({"a", "c"}));
    Q_EMIT m_screen->filterBox()->activated(0);
    QTest::keyClick(m_screen->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected(), QStringList({"a", "b", "c"}));

    QTest::keyClick(m_screen->windowHandle(), Qt::Key_Delete);
    ASSERT_NE(m_screen->openDialog(), nullptr);
    EXPECT_EQ(m_screen->openDialog()->title(), QStringLiteral("Aufträge löschen"));
    answerAndWait(false);

    QTest::keyClick(m_screen->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(m_screen->searchField()->hasFocus());

    // Nothing selected: Entf asks nothing.
    m_screen->_tapSelect(row(QStringLiteral("a")), Qt::NoModifier);
    // With three orders selected, the first plain tap leaves just a and the second clears it. One
    // tap would not be enough.
    m_screen->_tapSelect(row(QStringLiteral("a")), Qt::NoModifier);
    ASSERT_TRUE(selected().isEmpty());
    QTest::keyClick(m_screen->windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(m_screen->openDialog(), nullptr);
}

// Leaves the page at the worst moment: confirmed, but with the first of three orders still being
// deleted. Once confirmed, the remaining orders and files must go as well, even though the screen
// that started it is gone.
TEST_F(PatientsListScreenDeletionTest, AConfirmedDeletionRunsToItsEndWhenThePageIsLeft)
{
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 100, QStringLiteral("MMOEXPORT_READY"));
    addOrder(QStringLiteral("b"), QStringLiteral("FAKE"), 200, QStringLiteral("MMOEXPORT_READY"));
    addOrder(QStringLiteral("c"), QStringLiteral("FAKE"), 300, QStringLiteral("MMOEXPORT_READY"));
    // One file per order, so a leftover file means that its order was skipped.
    const QStringList files = {addImage(QStringLiteral("a"), QStringLiteral("a.png")),
                               addImage(QStringLiteral("b"), QStringLiteral("b.png")),
                               addImage(QStringLiteral("c"), QStringLiteral("c.png"))};
    open();
    tap(QStringLiteral("a"));
    tap(QStringLiteral("c"), Qt::ShiftModifier);
    // The image store stops answering while the first order's files are being deleted.
    m_imageStore.arm();
    m_screen->deleteButton()->click();
    m_screen->openDialog()->confirmButton()->click();
    // The window goes on meanwhile: the deletion waits on a pool thread.
    ASSERT_TRUE(waitUntil([this] { return m_imageStore.held() == 1; }));
    // The button shows the work in progress while the gate holds it, which also means the window
    // was not blocked by the stalled file access.
    EXPECT_TRUE(m_screen->deleteButton()->isBusy());

    // The order of these two steps is the point of the test. The gate opens after the screen has
    // been destroyed, so whatever remains has to run without it.
    m_screen.reset();
    m_imageStore.open();

    RawConnection raw(m_path);
    // There is no screen left to report the end, so the test watches the stored rows and the files
    // themselves.
    EXPECT_TRUE(waitUntil([&raw] { return raw.integer("SELECT COUNT(*) FROM patients") == 0; }));
    EXPECT_TRUE(waitUntil([&files] {
        return std::none_of(files.begin(), files.end(), [](const QString &file) { return QFile::exists(file); });
    }));
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM mmos"), 0);
}

// Of the two systems, the order's own one is left out of the submenu, so Sidexis is the one entry.
TEST_F(PatientsListScreenTest, CardMenuMovesTheOrderToAnotherSystem)
{
    addOrder(QStringLiteral("o"), QStringLiteral("FAKE"), 100);
    open();
    m_screen->_showMenu(0, m_screen->mapToGlobal(QPoint(10, 10)));
    QMenu *menu = m_screen->openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Ziel-BVS ändern zu …"));
    // The submenu is to open after 450 ms of hovering, a value the menu's style has to report.
    EXPECT_EQ(menu->style()->styleHint(QStyle::SH_Menu_SubMenuPopupDelay, nullptr, menu), 450);
    QMenu *targets = menu->actions().first()->menu();
    ASSERT_NE(targets, nullptr);
    ASSERT_EQ(targets->actions().size(), 1);
    EXPECT_EQ(targets->actions().first()->text(), QStringLiteral("Sidexis"));

    targets->actions().first()->trigger();
    // First the change has to be stored, then it has to come back into the model so that the card
    // shows it. The second wait would catch a list that was not refreshed.
    EXPECT_TRUE(waitUntil([this] { return stored(QStringLiteral("o"), "bvs") == QLatin1String("SIDEXIS"); }));
    EXPECT_TRUE(waitUntil([this] { return model().rowCount() == 1 && model().order(0).bvs == QLatin1String("SIDEXIS"); }));
}

TEST_F(PatientsListScreenTest, CardMenuWithoutOtherSystemsOffersNothing)
{
    // Removed before open(), which then waits for a filter box with one system less.
    run(db().systemDao().deleteByUuid(QStringLiteral("sys-SIDEXIS")));
    addOrder(QStringLiteral("o"), QStringLiteral("FAKE"), 100);
    open();
    m_screen->_showMenu(0, QPoint(10, 10));
    QMenu *targets = m_screen->openMenu()->actions().first()->menu();
    ASSERT_EQ(targets->actions().size(), 1);
    // The submenu is still there, with a disabled entry that explains why there is nothing to
    // choose.
    EXPECT_EQ(targets->actions().first()->text(), QStringLiteral("Keine anderen Systeme"));
    EXPECT_FALSE(targets->actions().first()->isEnabled());
}

// Copying is offered only for a stored, non-empty error; no error and an empty one both leave the
// entry out. The text has to be copied unchanged, including line breaks and characters such as <
// and >.
TEST_F(PatientsListScreenTest, CardMenuCopiesTheWholeErrorTextWhenTheOrderHasOne)
{
    struct Case
    {
        const char *name;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"error", QStringLiteral("[STAGE3_TIMEOUT] MMOINFEXPORT timeout\nREADY=1 fehlt <nach 60 s>")},
        // The card shows a sentence for it; what is copied is the stored text, prefix and code included.
        {"processing error", QStringLiteral("Exception: [STAGE4_BVS_ERROR] Patient gesperrt")},
        {"no error", std::nullopt},
        {"empty error", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addOrder(QStringLiteral("o"), QStringLiteral("FAKE"), 100);
        run(db().patientDao().setError(QStringLiteral("o"), c.error));
        open();
        // Puts known text on the clipboard, so a match afterwards can't be a leftover from the
        // case before.
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        m_screen->_showMenu(0, m_screen->mapToGlobal(QPoint(10, 10)));
        QMenu *menu = m_screen->openMenu();
        ASSERT_NE(menu, nullptr);
        QStringList entries;
        for (const QAction *action : menu->actions())
            entries.append(action->text());
        const bool copies = c.error && !c.error->isEmpty();
        EXPECT_EQ(entries, copies ? QStringList({"Ziel-BVS ändern zu …", "Fehlertext kopieren"})
                                  : QStringList({"Ziel-BVS ändern zu …"}));
        if (copies) {
            menu->actions().last()->trigger();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), *c.error);
        }
        // Each case starts afresh with the same key, so the menu, the screen and finally the order
        // are cleared away here. Adding "o" again would otherwise meet the existing row.
        menu->close();
        m_screen.reset();
        run(db().patientDao().deleteByUuid(QStringLiteral("o")));
    }
}

// The first order has enough in its meta line, with date, image type and a long note, to fit at a
// width of 1000 but not at 700. The second has no such note and serves as the control.
TEST_F(PatientsListScreenTest, ACardGrowsWhenItsMetaLineWrapsOrItGetsAnError)
{
    PartialPatient hinted = order(QStringLiteral("hinted"), QStringLiteral("FAKE"));
    hinted.patid = QStringLiteral("4711");
    hinted.lastname = QStringLiteral("Berg");
    hinted.date = QDateTime(QDate(2026, 3, 7), QTime(0, 0));
    hinted.imagetype = QStringLiteral("DVT");
    hinted.hinweis = QStringLiteral("Implantatplanung Regio 36, Bohrschablone liegt bei");
    hinted.createdAt = QDateTime::fromSecsSinceEpoch(200);
    run(db().patientDao().insertPatient(hinted));
    addOrder(QStringLiteral("plain"), QStringLiteral("FAKE"), 100);
    open();
    OrderListView *view = m_screen->listView();
    // Looks the row up by key and asks the view anew on each call, so it can be polled while the
    // layout is still changing.
    const auto heightOf = [this, view](const QString &key) { return view->visualRect(model().index(row(key))).height(); };
    const int oneLine = OrderCardLayout::rowHeight(false);
    ASSERT_EQ(heightOf(QStringLiteral("hinted")), oneLine);
    ASSERT_EQ(heightOf(QStringLiteral("plain")), oneLine);

    m_screen->resize(700, 700);
    // Wrapping adds exactly one meta line to the height of the one card concerned.
    EXPECT_TRUE(waitUntil([&] { return heightOf(QStringLiteral("hinted")) == oneLine + OrderCardLayout::MetaHeight; }));
    EXPECT_EQ(heightOf(QStringLiteral("plain")), oneLine);
    // The rows stay stacked without gaps or overlaps.
    const QRect first = view->visualRect(model().index(0));
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1: a card from 0
    // with a height of 100 ends at 99, and the next one starts at 100.
    EXPECT_EQ(view->visualRect(model().index(1)).top(), first.bottom() + 1);

    // Widened again, the card must shrink back, so a height worked out for the narrow window must
    // not be kept.
    m_screen->resize(1000, 700);
    EXPECT_TRUE(waitUntil([&] { return heightOf(QStringLiteral("hinted")) == oneLine; }));

    run(db().patientDao().setError(QStringLiteral("plain"), QStringLiteral("Gerät antwortet nicht")));
    EXPECT_TRUE(waitUntil([&] { return heightOf(QStringLiteral("plain")) == OrderCardLayout::rowHeight(true); }));
}

TEST_F(PatientsListScreenTest, TheListStopsGrowingAtAComfortableWidthAndIsCentredBeyondIt)
{
    addOrder(QStringLiteral("o1"), QStringLiteral("FAKE"), 100);
    open();
    OrderListView *view = m_screen->listView();
    const int cap = Theme().contentMaxWidth;
    const struct
    {
        QSize window;
        bool capped;
    } cases[] = {{{1024, 640}, false}, {{1920, 1080}, true}, {{2560, 1080}, true}, {{1000, 700}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window.width());
        m_screen->resize(c.window);
        // The layout follows the page's resize at once.
        ASSERT_TRUE(waitUntil([&] { return m_screen->width() == c.window.width(); }));
        // Translated into the screen's coordinates, because the checks below compare it with the
        // edges of the window.
        const QRect list(view->mapTo(m_screen.get(), QPoint(0, 0)), view->size());
        EXPECT_LE(list.width(), cap);
        if (c.capped) {
            // The room beyond the cap lies on both sides alike.
            const int left = list.left();
            // Both ends count pixels from 0. In a window 1920 wide, a list 1200 wide starting at
            // 360 has its last pixel at 1559, and 1919 - 1559 gives 360 on the right as well. One
            // pixel of difference is allowed for an odd remainder.
            const int right = c.window.width() - 1 - list.right();
            EXPECT_NEAR(left, right, 1);
            // Strictly more than half of what lies beyond the cap, so the list itself is narrower
            // than the cap.
            EXPECT_GT(left, (c.window.width() - cap) / 2);
            // The steppers stay within the column, far from the window's width.
            const QModelIndex first = model().index(0);
            const OrderCardLayout layout =
                view->cardDelegate()->cardLayout(view->visualRect(first), view->font(), OrderCard::of(first));
            EXPECT_LT(layout.stepAreas.back().right() - layout.stepAreas.front().left(), cap);
        } else {
            // Below the cap the list takes the whole width but the page's margins.
            EXPECT_EQ(list.left(), Theme().spacingXLarge);
            EXPECT_EQ(c.window.width() - 1 - list.right(), Theme().spacingXLarge);
        }
    }
}

// In the normal view a card with an error is taller than one without. In the compact view both
// have the same height, so the error must not add a line.
TEST_F(PatientsListScreenTest, TheUsersCompactChoiceGivesEveryCardTwoLines)
{
    addOrder(QStringLiteral("plain"), QStringLiteral("FAKE"), 100);
    addOrder(QStringLiteral("failed"), QStringLiteral("FAKE"), 200);
    run(db().patientDao().setError(QStringLiteral("failed"), QStringLiteral("Gerät antwortet nicht")));
    // The user's settings in the test's folder, not the real user's.
    ViewPreferences preferences(
        std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("user.ini")), QSettings::IniFormat));
    const struct
    {
        bool compact;
        int plain;
        int failed;
    } cases[] = {
        {false, OrderCardLayout::rowHeight(false), OrderCardLayout::rowHeight(true)},
        {true, OrderCardLayout::compactRowHeight(), OrderCardLayout::compactRowHeight()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.compact);
        // Set before the screen is built, so the test checks what a newly opened page makes of the
        // stored choice.
        preferences.setCompactCards(c.compact);
        open(std::nullopt, &preferences);
        OrderListView *view = m_screen->listView();
        const auto heightOf = [this, view](const QString &key) {
            return view->visualRect(model().index(row(key))).height();
        };
        EXPECT_TRUE(waitUntil([&] { return heightOf(QStringLiteral("failed")) == c.failed; }));
        EXPECT_EQ(heightOf(QStringLiteral("plain")), c.plain);
        EXPECT_EQ(view->cardDelegate()->isCompact(), c.compact);
    }
}

// An error arriving for a card in the middle of a long list must be painted, but must not scroll
// the list or move the card, as the user may be reading or about to click.
TEST_F(PatientsListScreenTest, RowChangeReachesThePaintedCardWithoutMovingTheList)
{
    for (int i = 0; i < 40; ++i)
        addOrder(QStringLiteral("o%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("FAKE"), 1000 - i);
    open();
    OrderListView *view = m_screen->listView();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const int scrolled = view->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // Takes whichever card lies in the middle of the visible part, so the test does not depend on
    // card heights.
    const QModelIndex shown = view->indexAt(QPoint(20, view->viewport()->height() / 2));
    ASSERT_TRUE(shown.isValid());
    const QString key = model().order(shown.row()).pkUuid;
    const QImage before = view->viewport()->grab(view->visualRect(shown)).toImage();

    run(db().patientDao().setError(key, QStringLiteral("Gerät antwortet nicht")));
    ASSERT_TRUE(waitUntil([&] { return model().order(row(key)).errortext == QStringLiteral("Gerät antwortet nicht"); }));
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(row(key), shown.row());
    // The rectangle is asked for again, because a card with an error is taller than it was.
    const QImage after = view->viewport()->grab(view->visualRect(model().index(row(key)))).toImage();
    EXPECT_NE(before, after);
    EXPECT_NE(model().data(model().index(row(key)), Qt::AccessibleTextRole).toString().indexOf("Gerät antwortet nicht"),
              -1);
}

// The list reads a, b, c by age. Space selects a, two steps down and Shift+Space extend the range
// to c, one step up and Ctrl+Space take b out again. Moving with the arrows alone changes nothing
// in the selection.
TEST_F(PatientsListScreenTest, KeyboardMovesTapsAndOpensTheMenu)
{
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 300);
    addOrder(QStringLiteral("b"), QStringLiteral("FAKE"), 200);
    addOrder(QStringLiteral("c"), QStringLiteral("FAKE"), 100);
    open();
    OrderListView *view = m_screen->listView();
    view->setFocus();
    view->setCurrentIndex(model().index(0));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(selected(), QStringList({"a"}));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringList({"a", "b", "c"}));
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(selected(), QStringList({"a", "c"}));
    QTest::keyClick(view, Qt::Key_Menu);
    ASSERT_NE(m_screen->openMenu(), nullptr);
    m_screen->openMenu()->close();
}

TEST_F(PatientsListScreenTest, ClicksOnACardTapAndOnItsMenuButtonOpenTheMenu)
{
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 300);
    open();
    OrderListView *view = m_screen->listView();
    const QRect card = view->visualRect(model().index(0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, card.center());
    EXPECT_EQ(selected(), QStringList({"a"}));
    EXPECT_TRUE(model().data(model().index(0), OrderCard::SelectedRole).toBool());
    // The menu button sits at the card's top right.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(card.right() - 25, card.top() + 25));
    ASSERT_NE(m_screen->openMenu(), nullptr);
    // The click on the button must not count as a tap as well: a second plain tap on the selected
    // card would have cleared the selection.
    EXPECT_EQ(selected(), QStringList({"a"}));
}

// Goes through the ways the shade can change: onto a button, off it within the same card, onto
// another card's button, and out of the list altogether.
TEST_F(PatientsListScreenTest, TheMenuButtonShadeFollowsTheMouse)
{
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 300);
    addOrder(QStringLiteral("b"), QStringLiteral("FAKE"), 200);
    open();
    OrderListView *view = m_screen->listView();
    const QRect first = view->visualRect(model().index(0));
    const QRect second = view->visualRect(model().index(1));
    const QPoint firstButton(first.right() - 25, first.top() + 25);
    // An invalid index means that no menu button is shaded.
    const auto shaded = [view] { return view->cardDelegate()->hoveredMenu(); };

    QTest::mouseMove(view->viewport(), first.center());
    EXPECT_FALSE(shaded().isValid());
    QTest::mouseMove(view->viewport(), firstButton);
    EXPECT_EQ(shaded().row(), 0);
    // Within the same card, off the button again.
    QTest::mouseMove(view->viewport(), first.center());
    EXPECT_FALSE(shaded().isValid());
    QTest::mouseMove(view->viewport(), QPoint(second.right() - 25, second.top() + 25));
    EXPECT_EQ(shaded().row(), 1);
    // The last position was on a button, so without handling this event the shade would stay
    // behind after the mouse has left.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view->viewport(), &leave);
    EXPECT_FALSE(shaded().isValid());
}

TEST_F(PatientsListScreenTest, PulseRunsOnlyWhileAPulsingCardIsVisible)
{
    addOrder(QStringLiteral("done"), QStringLiteral("FAKE"), 100, QStringLiteral("DONE"));
    addOrder(QStringLiteral("still"), QStringLiteral("FAKE"), 150, QStringLiteral("MMOINFEXPORT"));
    open();
    // A window that holds still never pulses.
    ASSERT_TRUE(waitUntil([this] { return m_screen->listView()->model()->rowCount() == 2; }));
    EXPECT_FALSE(m_screen->listView()->isPulsing());
    // Finished, it can no longer pulse, so the second half starts with no pulsing card and each
    // change can be put down to the order added there.
    run(db().patientDao().updateState(QStringLiteral("still"), QStringLiteral("DONE")));
    m_screen.reset();

    // Motion is on as long as this object lives, here until the test ends. The earlier screen was
    // destroyed first, so the new one is built with motion on.
    const testing_support::MotionOn moving;
    open();
    EXPECT_FALSE(m_screen->listView()->isPulsing());
    addOrder(QStringLiteral("open"), QStringLiteral("FAKE"), 200, QStringLiteral("MMOINFEXPORT"));
    EXPECT_TRUE(waitUntil([this] { return m_screen->listView()->isPulsing(); }));
    // An order with an error has stopped waiting, so its card holds still. Clearing the error
    // starts the pulse again.
    run(db().patientDao().setError(QStringLiteral("open"), QStringLiteral("kaputt")));
    EXPECT_TRUE(waitUntil([this] { return !m_screen->listView()->isPulsing(); }));
    run(db().patientDao().setError(QStringLiteral("open"), std::nullopt));
    EXPECT_TRUE(waitUntil([this] { return m_screen->listView()->isPulsing(); }));
    m_screen->showMinimized();
    EXPECT_TRUE(waitUntil([this] { return !m_screen->listView()->isPulsing(); }));
    m_screen->showNormal();
    EXPECT_TRUE(waitUntil([this] { return m_screen->listView()->isPulsing(); }));
    m_screen->hide();
    // Hiding has to stop the pulse at once, so there is no wait here, unlike for minimising.
    EXPECT_FALSE(m_screen->listView()->isPulsing());
}

TEST_F(PatientsListScreenTest, AWaitingOrderOfAnUnreachableSystemSaysSoAndDoesNotPulse)
{
    const testing_support::MotionOn moving;
    // The fixture's Sidexis system has an inbox but no outbox.
    addOrder(QStringLiteral("sx"), QStringLiteral("SIDEXIS"), 100, QStringLiteral("MMOINFEXPORT"));
    addOrder(QStringLiteral("ready"), QStringLiteral("SIDEXIS"), 50, QStringLiteral("MMOEXPORT_READY"));
    open();
    // Establishes the starting point: before the service runs, the Sidexis order pulses like any
    // waiting order. Otherwise the missing pulse further down would prove nothing.
    ASSERT_TRUE(waitUntil([this] { return m_screen->listView()->isPulsing(); }));
    const auto textOf = [this](const QString &key) {
        return model().data(model().index(row(key)), Qt::AccessibleTextRole).toString();
    };
    const QString waiting = QStringLiteral("Wartet: Sidexis nicht erreichbar");

    m_reachability.start();
    ASSERT_TRUE(waitUntil([this] { return !model().isSystemReachable(QStringLiteral("SIDEXIS")); }));
    // The hint is appended to the end of the card's text, so what was there before remains.
    EXPECT_TRUE(textOf(QStringLiteral("sx")).endsWith(waiting)) << textOf(QStringLiteral("sx")).toStdString();
    EXPECT_FALSE(textOf(QStringLiteral("ready")).contains(waiting)) << "it waits for the PVS, not the system";
    EXPECT_TRUE(waitUntil([this] { return !m_screen->listView()->isPulsing(); }));

    // An order of a reachable system still pulses beside it.
    addOrder(QStringLiteral("vd"), QStringLiteral("FAKE"), 200, QStringLiteral("MMOINFEXPORT"));
    // Reachability is judged per system, so the unreachable one must not stop the pulse of the
    // others.
    EXPECT_TRUE(waitUntil([this] { return m_screen->listView()->isPulsing(); }));
    EXPECT_FALSE(textOf(QStringLiteral("vd")).contains(QStringLiteral("Wartet")));

    PartialSystem outbox;
    outbox.pkUuid = QStringLiteral("sys-SIDEXIS");
    outbox.bvs = QStringLiteral("SIDEXIS");
    outbox.name = QStringLiteral("Sidexis");
    // No outbox file is created, so a configured path in the test's folder is enough for the
    // system to count as reachable.
    outbox.mmoexport = m_dir.filePath(QStringLiteral("sidexis-outbox.dat"));
    run(db().systemDao().upsert(outbox));
    // Tells the running service about the change directly, so the test does not depend on when it
    // would next check by itself.
    m_reachability.systemsChanged();
    ASSERT_TRUE(waitUntil([this] { return model().isSystemReachable(QStringLiteral("SIDEXIS")); }));
    EXPECT_FALSE(textOf(QStringLiteral("sx")).contains(waiting));
}

TEST_F(PatientsListScreenTest, StepsShowTheirToolTips)
{
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 100, QStringLiteral("MMOINFEXPORT"));
    open();
    OrderListView *view = m_screen->listView();
    const QModelIndex first = model().index(0);
    // Works out the same geometry the delegate uses for this card, so the positions follow the
    // layout and are not fixed numbers.
    const OrderCardLayout layout =
        view->cardDelegate()->cardLayout(view->visualRect(first), view->font(), OrderCard::of(first));
    for (int step = 0; step < WorkflowSteps::Count; ++step) {
        const QPoint at = layout.dots.at(static_cast<size_t>(step)).center();
        // The event is sent by hand, which spares the test the hover delay before each tooltip. It
        // needs the local position to find the step and the global one to place the text.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), WorkflowSteps::steps().at(static_cast<size_t>(step)).tooltip) << step;
    }
}

TEST_F(PatientsListScreenTest, LeavingThePageDuringARunFinishesTheCurrentOrderAndStops)
{
    // A second VDDS system is needed so that both orders can go out in one run. Two orders for the
    // same system would bring up the question and only one would be sent.
    addImagingSystem(QStringLiteral("FAKE2"), QStringLiteral("Fake two"), QStringLiteral("VDDS"));
    addOrder(QStringLiteral("first"), QStringLiteral("FAKE"), 200);
    addOrder(QStringLiteral("second"), QStringLiteral("FAKE2"), 100);
    QFile scenario(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    // Keeps the program running for 300 ms, which leaves time to destroy the screen while the
    // first exchange is under way.
    scenario.write(R"({"runMs": 300})");
    scenario.close();
    open();
    tap(QStringLiteral("first"));
    tap(QStringLiteral("second"), Qt::ShiftModifier);
    m_screen->sendButton()->click();
    // The run is counted from its start, so the exchange is still in progress when the screen is
    // destroyed next. clickAndWait() would be no use here, as it returns only after the run.
    ASSERT_TRUE(waitUntil([this] { return exchangeRuns() == 1; }));
    m_screen.reset();

    // An exchange that has begun is carried through and its result stored, so the order does not
    // stay in its old state although the program has already received it.
    EXPECT_TRUE(waitUntil([this] { return stored(QStringLiteral("first"), "state") == QLatin1String("MMOINFEXPORT"); }));
    // The next order would start with the store's next answer; give the loop that long.
    QTest::qWait(200);
    EXPECT_EQ(exchangeRuns(), 1);
    EXPECT_EQ(stored(QStringLiteral("second"), "state"), QStringLiteral("PATDATIMPORT"));
}

// The bar shows the patient's name as title, a sentence for staff and the raw message below it.
// The cases cover a known code, a program that can't be started, whose path is taken over into the
// sentence, and an unknown message that gets a general sentence.
TEST_F(PatientsListScreenTest, ProcessingErrorShowsATransientBarWithTheSentenceAboveTheStoredText)
{
    struct Case
    {
        const char *name;
        QString message;
        QString sentence;
        QString firstLine;
    };
    const QString timeout = QStringLiteral("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1 "
                                           "within 60s");
    const QString missing = QStringLiteral("Exception: MMOEXPORT unexpected error: program \"C:\\BVS\\export.exe\" "
                                           "could not be started: Process failed to start");
    const Case cases[] = {
        {"timeout, two lines", timeout + QStringLiteral("\nzweite Zeile"),
         QStringLiteral("Das Röntgenprogramm hat nicht geantwortet."), timeout},
        {"program missing", missing, QStringLiteral("Das Röntgenprogramm konnte nicht gestartet werden: C:\\BVS\\export.exe"),
         missing},
        {"unknown", QStringLiteral("database is locked"),
         QStringLiteral("Beim Verarbeiten des Auftrags ist ein Fehler aufgetreten."), QStringLiteral("database is locked")},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_screen->showProcessingError({QStringLiteral("Erika Muster"), c.message});
        ASSERT_EQ(m_screen->toasts()->toasts().size(), 1);
        InfoBar *toast = m_screen->toasts()->toasts().first();
        EXPECT_EQ(toast->title(), QStringLiteral("Erika Muster"));
        EXPECT_EQ(toast->text(), c.sentence);
        // Just the first line of the stored text is shown: the second line of the timeout case
        // must not appear.
        EXPECT_EQ(toast->detail(), c.firstLine);
        EXPECT_EQ(toast->toolTip(), OrderCardText::toolTip(c.firstLine));
        // The loop fails again at its next poll: the same bar stays.
        m_screen->showProcessingError({QStringLiteral("Erika Muster"), c.message});
        // Comparing the pointers makes sure that it is the very same bar and not a new one with
        // equal text.
        EXPECT_EQ(m_screen->toasts()->toasts(), QList<InfoBar *>({toast}));
        // The bar goes away by itself. The next case depends on that, since it expects to find
        // exactly one.
        EXPECT_TRUE(waitUntil([this] { return m_screen->toasts()->toasts().isEmpty(); }));
    }
}

TEST_F(PatientsListScreenTest, LeavingThePageWhileADialogIsOpenSendsNothing)
{
    addOrder(QStringLiteral("a"), QStringLiteral("FAKE"), 100);
    addOrder(QStringLiteral("b"), QStringLiteral("FAKE"), 200);
    open();
    tap(QStringLiteral("a"));
    tap(QStringLiteral("b"), Qt::ControlModifier);
    m_screen->sendButton()->click();
    ASSERT_NE(m_screen->openDialog(), nullptr);
    // The question is left unanswered, which must count as a refusal and not as consent.
    m_screen.reset();
    // Allows a wrongly started exchange a moment to show up. Order b is checked because, as the
    // newest, it would be the one sent.
    QTest::qWait(50);
    EXPECT_EQ(exchangeRuns(), 0);
    EXPECT_EQ(stored(QStringLiteral("b"), "state"), QStringLiteral("PATDATIMPORT"));
}

} // namespace
