/*
 * Runs the inbox service on a test database and a mailbox folder, and checks which orders, image
 * rows and files come out of the messages appended to an outbox file. A test usually stores an
 * order, appends messages built from a Token, runs passes with poll() and reads the results back.
 * The fixture owns the service, what it refers to, a clock that moves only when a test moves it,
 * and a process that can append while the service polls. Two tests use the service's own timer;
 * the others run their passes by hand.
 */
#include "data/services/sidexis_inbox_service.h"

#include "core/log/log_service.h"
#include "core/services/patient_state_machine.h"
#include "data/database/database_test.h"
#include "data/repositories/mmo_repository_impl.h"
#include "data/repositories/patient_repository_impl.h"
#include "data/repositories/system_repository_impl.h"
#include "data/services/sidexis_message.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// The fields of one image notice, with defaults that form a complete message, so a test sets only
// what it is about.
struct Token
{
    QString lastname = QStringLiteral("Müller");
    QString firstname = QStringLiteral("Jürgen");
    QString birthday = QStringLiteral("04.07.1980");
    QString patid = QStringLiteral("4711");
    QString type = QStringLiteral("OPG");
    QString date = QStringLiteral("31.12.2024");
    QString time = QStringLiteral("10:11:12");
    QString fileName = QStringLiteral("bild1.jpg");
};

// The order of the list is the order of the fields in the message, with an empty field between the
// time and the file name.
QByteArray mMessage(const Token &t)
{
    return SidexisMessage::build('M', {t.lastname, t.firstname, t.birthday, t.patid, t.type, t.date, t.time,
                                       QString(), t.fileName})
        .value();
}

class SidexisInboxServiceTest : public database_testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The log is shared by the whole process, so it is reset before it is pointed at this
        // test's folder.
        LogService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        // Opening a file does not create its folder, so the mailbox has to exist before a test
        // appends to the outbox.
        ASSERT_TRUE(QDir().mkpath(mailbox()));
        addSidexis(QStringLiteral("SIDEXIS"), QStringLiteral("SLIDA"), outbox());
    }
    void TearDown() override
    {
        // A failed assertion can leave a test while the appender is still writing. It is killed
        // here so that it does not outlive the test's folder, and reported as a failure.
        if (m_appender.state() != QProcess::NotRunning) {
            m_appender.kill();
            m_appender.waitForFinished(5000);
            ADD_FAILURE() << "the appender was still running";
        }
        // The service writes to the log, so it is shut down before the log is reset.
        m_service.dispose();
        LogService::resetForTesting();
    }

    QString mailbox() const { return m_dir.filePath(QStringLiteral("mailbox")); }
    QString outbox() const { return m_dir.filePath(QStringLiteral("mailbox/ausgang.dat")); }
    QString store() const { return m_dir.filePath(QStringLiteral("images")); }

    // The key is derived from bvs, so a second call with the same bvs replaces that system's
    // settings instead of adding a system. Tests use this to point SIDEXIS at another outbox.
    void addSidexis(const QString &bvs, const QString &interface, const QString &outboxPath, bool hidden = false)
    {
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-") + bvs;
        system.bvs = bvs;
        system.name = bvs;
        system.patdatimport = QDir(mailbox()).filePath(QStringLiteral("eingang.dat"));
        system.mmoexport = outboxPath;
        system.bvsInterface = interface;
        system.hidden = hidden;
        run(db().systemDao().upsert(system));
    }

    void append(const QByteArray &bytes, const QString &path = {})
    {
        // The file is created when missing and closed on return, so the bytes are written out
        // before the next pass looks at them.
        QFile file(path.isEmpty() ? outbox() : path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }

    void writeImage(const QString &name, const QByteArray &content, const QString &folder = {})
    {
        // Images go next to the outbox by default, since the service looks up the file names of
        // notices in that folder.
        QFile file(QDir(folder.isEmpty() ? mailbox() : folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString addOrder(const QString &patid, PatientState state, const QString &bvs = QStringLiteral("SIDEXIS"))
    {
        // The name differs from the one in Token on purpose of the check: a notice that reaches
        // this order was matched by patient number, not by name.
        const QString key = run(m_patients.create(NewPatient{.bvs = bvs, .patid = patid,
                                                             .lastname = QStringLiteral("Alt"),
                                                             .firstname = QStringLiteral("Anna")}));
        run(m_patients.updateState(key, state));
        return key;
    }

    /// Runs passes until the outbox is taken and its work file retired.
    void poll()
    {
        const QString work = outbox() + QStringLiteral(".work");
        // A pass runs before the files are checked, so one takes place even when there is no
        // outbox file. Each must return true, meaning that it was not turned away because another
        // was under way.
        EXPECT_TRUE(waitUntil([&] {
            EXPECT_TRUE(run(m_service.pollOnce()));
            return !QFile::exists(outbox()) && !QFile::exists(work);
        }));
    }

    QList<Mmo> images(const QString &orderKey) { return run(m_mmos.getByPatient(orderKey)); }

    // Opens a connection of its own to the database file for each call, so the figure does not
    // come from the repositories under test.
    qint64 count(const char *sql) { return database_testing::RawConnection(m_path).integer(sql); }

    // Members are built in this order and destroyed in reverse. The state machine refers to
    // m_patients, and the service to the repositories, the state machine and m_now, so m_service
    // has to stay below them.
    PatientRepositoryImpl m_patients{&db().patientDao()};
    SystemRepositoryImpl m_systems{&db().systemDao()};
    MmoRepositoryImpl m_mmos{&db().mmoDao()};
    PatientStateMachine m_stateMachine{m_patients};
    QDateTime m_now = QDateTime(QDate(2025, 1, 1), QTime(8, 0));
    // The short period keeps the timer tests quick. The five minutes between warnings are measured
    // on m_now, so tests step over them without waiting.
    SidexisInboxService m_service{m_patients, m_systems, m_mmos, m_stateMachine, store(),
                                  SidexisInboxService::Timing{.period = 10ms, .gracePeriod = 100ms,
                                                              .warningInterval = 5min,
                                                              .clock = [this] { return m_now; }}};
    QProcess m_appender;
};

TEST_F(SidexisInboxServiceTest, ImageNoticeForAWaitingOrderCopiesTheImageAndMovesTheOrder)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    writeImage(QStringLiteral("bild1.jpg"), "first image");
    writeImage(QStringLiteral("bild2.png"), "second image");
    Token second;
    second.fileName = QStringLiteral("bild2.png");
    // A date in this form is not understood. The notice still counts, but its row gets no date.
    second.date = QStringLiteral("2024-12-31");
    second.time.clear();
    second.type.clear();
    // A message of another kind between the two notices must neither stop the pass nor create an
    // order, which the patient count below confirms.
    const QByteArray patient = SidexisMessage::build('N', {QStringLiteral("X"), QStringLiteral("Y")}).value();
    append(mMessage(Token()) + patient + mMessage(second));
    poll();

    const QList<Mmo> rows = images(key);
    ASSERT_EQ(rows.size(), 2);
    // The order of the rows is not relied on, so they are told apart by mmoid, which holds the
    // file name from the notice.
    const Mmo &first = rows.at(0).mmoid == QStringLiteral("bild1.jpg") ? rows.at(0) : rows.at(1);
    const Mmo &other = rows.at(0).mmoid == QStringLiteral("bild1.jpg") ? rows.at(1) : rows.at(0);
    // The day is stored at midnight; the time of day is kept apart, as the text from the message.
    EXPECT_EQ(first.datum, QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
    EXPECT_EQ(first.zeit, QStringLiteral("10:11:12"));
    EXPECT_EQ(first.type, QStringLiteral("OPG"));
    // The copy is named after the row's own key and keeps the extension, so notices with the same
    // file name do not overwrite each other's copies.
    EXPECT_EQ(first.filePath, QDir(store()).filePath(first.pkUuid + QStringLiteral(".jpg")));
    EXPECT_FALSE(first.ext.has_value());
    EXPECT_EQ(other.mmoid, QStringLiteral("bild2.png"));
    EXPECT_FALSE(other.datum.has_value());
    EXPECT_FALSE(other.zeit.has_value());
    EXPECT_FALSE(other.type.has_value());
    EXPECT_EQ(other.filePath, QDir(store()).filePath(other.pkUuid + QStringLiteral(".png")));
    QFile copy(*first.filePath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "first image");
    // The image is copied, not moved: the imaging system's file stays where it was.
    EXPECT_TRUE(QFile::exists(QDir(mailbox()).filePath(QStringLiteral("bild1.jpg"))));
    EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOEXPORT_READY"));
    EXPECT_FALSE(QFile::exists(outbox()));
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 1);

    // A later notice for the same patient adds to the same order.
    append(mMessage(Token()));
    poll();
    // The order is already at MMOEXPORT_READY and still takes the notice. The repeated file name
    // gives a third row rather than replacing the first.
    EXPECT_EQ(images(key).size(), 3);
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 1);
}

TEST_F(SidexisInboxServiceTest, MissingImageFileGivesARowWithoutPath)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    append(mMessage(Token()));
    poll();
    const QList<Mmo> rows = images(key);
    ASSERT_EQ(rows.size(), 1);
    // The notice is not lost with its image: the row is kept without a path, and the order moves
    // on all the same.
    EXPECT_FALSE(rows.at(0).filePath.has_value());
    EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOEXPORT_READY"));
}

TEST_F(SidexisInboxServiceTest, NoticeWithoutWaitingSidexisOrderCreatesAnOrder)
{
    struct Case
    {
        const char *name;
        std::optional<PatientState> existing;
        QString existingBvs;
        QString lastname;
        QString expectedLastname;
    };
    addSystem(QStringLiteral("VDDSBVS"));
    const Case cases[] = {
        {"no order", std::nullopt, {}, QStringLiteral("Müller"), QStringLiteral("Müller")},
        {"empty last name (the patient number stands in)", std::nullopt, {}, QString(), QString()},
        {"acknowledged order", PatientState::mmoexportDelete, QStringLiteral("SIDEXIS"), QStringLiteral("Neu"),
         QStringLiteral("Neu")},
        {"order of a VDDS system", PatientState::mmoinfexport, QStringLiteral("VDDSBVS"), QStringLiteral("Neu"),
         QStringLiteral("Neu")},
    };
    // Each case has its own patient number, P1 to P4. With a shared one, the order created by an
    // earlier case would take the next notice.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString patid = QStringLiteral("P") + QString::number(++index);
        if (c.existing)
            addOrder(patid, *c.existing, c.existingBvs);
        Token token;
        token.patid = patid;
        token.lastname = c.lastname;
        // This day does not exist and rolls over: February 1980 had 29 days, so the 31st becomes 2
        // March, as expected below.
        token.birthday = QStringLiteral("31.02.1980");
        append(mMessage(token));
        poll();
        const QList<Patient> ready = run(m_patients.getByState(PatientState::mmoexportReady));
        // Orders created by earlier cases are in this state too, hence the search by number. The
        // existing orders of the last two cases start in other states, so they are not found
        // unless the notice wrongly moved them.
        const auto created = std::find_if(ready.begin(), ready.end(), [&](const Patient &p) { return p.patid == patid; });
        ASSERT_NE(created, ready.end());
        EXPECT_EQ(created->bvs, QStringLiteral("SIDEXIS"));
        // In the second case the message has no last name, so the order is called P2 after its
        // patient number.
        EXPECT_EQ(created->lastname, c.expectedLastname.isEmpty() ? patid : c.expectedLastname);
        EXPECT_EQ(created->firstname, QStringLiteral("Jürgen"));
        EXPECT_EQ(created->birthday, QDateTime(QDate(1980, 3, 2), QTime(0, 0)));
        EXPECT_EQ(images(created->pkUuid).size(), 1);
    }
}

TEST_F(SidexisInboxServiceTest, ImageDatesAreReadAsDayMonthYear)
{
    struct Case
    {
        QString text;
        std::optional<QDate> expected;
    };
    // The text must have the shape of two digits, two digits and four digits with dots between.
    // Values out of range then roll over: day 32 of December and month 13 of 2024 both give 1
    // January 2025. The last entry has the right length of ten characters but a dot inside the
    // year, so length alone does not decide.
    const Case cases[] = {
        {QStringLiteral("31.12.2024"), QDate(2024, 12, 31)}, {QStringLiteral("2024-12-31"), std::nullopt},
        {QStringLiteral("32.12.2024"), QDate(2025, 1, 1)},  {QStringLiteral("01.13.2024"), QDate(2025, 1, 1)},
        {QStringLiteral("1.1.2024"), std::nullopt},         {QStringLiteral("aa.bb.cccc"), std::nullopt},
        {QStringLiteral("01.01.20245"), std::nullopt},      {QStringLiteral("01.01.2.24"), std::nullopt},
    };
    // The order is ready from the start, so all the notices gather on it.
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoexportReady);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Token token;
        token.date = c.text;
        // The date text makes the file name unique, which is how the row of this case is found
        // among those of earlier ones.
        token.fileName = c.text + QStringLiteral(".jpg");
        append(mMessage(token));
        poll();
        const QList<Mmo> rows = images(key);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Mmo &m) { return m.mmoid == token.fileName; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->datum, c.expected ? std::optional<QDateTime>(QDateTime(*c.expected, QTime(0, 0))) : std::nullopt);
    }
}

TEST_F(SidexisInboxServiceTest, FileNamesThatLeaveTheOutboxFolderAreRefused)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    // The file really exists one level above the mailbox. A service that followed the path would
    // find it and copy it, so the test cannot pass merely because the file is missing.
    writeImage(QStringLiteral("secret.jpg"), "outside", m_dir.path());
    // Covers steps to the parent with either slash, a subfolder, a bare parent, drive prefixes and
    // an absolute path. The backslash and drive forms must be refused on every platform the test
    // runs on.
    const QString names[] = {
        QStringLiteral("../secret.jpg"), QStringLiteral("..\\secret.jpg"), QStringLiteral("sub/x.jpg"),
        QStringLiteral(".."), QStringLiteral("C:secret.jpg"), QStringLiteral("C:\\secret.jpg"),
        m_dir.filePath(QStringLiteral("secret.jpg")),
    };
    for (const QString &name : names) {
        Token token;
        token.fileName = name;
        append(mMessage(token));
    }
    // Refused notices are used up like others; otherwise the outbox or its work file would remain
    // and this would time out.
    poll();
    // Unlike a missing image, a refused name gives no row at all, and the order keeps waiting.
    EXPECT_TRUE(images(key).isEmpty());
    EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOINFEXPORT"));
    // The store folder may be absent or empty, but must not contain a file.
    EXPECT_FALSE(QDir(store()).exists() && !QDir(store()).isEmpty());
}

TEST_F(SidexisInboxServiceTest, OnlyVisibleSlidaSystemsWithAnOutboxArePolled)
{
    const QString other = m_dir.filePath(QStringLiteral("mailbox/other.dat"));
    const QString hidden = m_dir.filePath(QStringLiteral("mailbox/hidden.dat"));
    // The interface name is matched without regard to case, so this system is polled like one
    // marked SLIDA.
    addSidexis(QStringLiteral("LOWER"), QStringLiteral("slida"), m_dir.filePath(QStringLiteral("mailbox/lower.dat")));
    addSidexis(QStringLiteral("VDDS1"), QStringLiteral("VDDS"), other);
    addSidexis(QStringLiteral("HIDDEN"), QStringLiteral("SLIDA"), hidden, true);
    Token token;
    token.patid = QStringLiteral("L1");
    append(mMessage(token), m_dir.filePath(QStringLiteral("mailbox/lower.dat")));
    append(mMessage(Token()), other);
    append(mMessage(Token()), hidden);
    // The wait looks only at the default outbox, to which nothing was written here, so lower.dat
    // has to be handled in the same pass.
    poll();
    const QList<Patient> ready = run(m_patients.getByState(PatientState::mmoexportReady));
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.at(0).bvs, QStringLiteral("LOWER"));
    // Files of systems that are not polled must be left in place, not just ignored as a source of
    // orders.
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(hidden));
}

TEST_F(SidexisInboxServiceTest, UnreachableFoldersAreWarnedAboutAtMostEveryFiveMinutes)
{
    const QString missing = m_dir.filePath(QStringLiteral("share/ausgang.dat"));
    // Replaces the outbox of the default system with one in a folder that does not exist.
    addSidexis(QStringLiteral("SIDEXIS"), QStringLiteral("SLIDA"), missing);
    QSignalSpy spy(&m_service, &SidexisInboxService::warnings);
    poll();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("SIDEXIS Ausgangspostfach nicht erreichbar: ") + missing);
    // At 299 seconds the warning is still held back; one more second makes the full 300, and it is
    // given again.
    m_now = m_now.addSecs(299);
    poll();
    EXPECT_EQ(spy.size(), 1);
    m_now = m_now.addSecs(1);
    poll();
    EXPECT_EQ(spy.size(), 2);
}

TEST_F(SidexisInboxServiceTest, AFailedMessageIsProcessedOnceInALaterPass)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    writeImage(QStringLiteral("bild1.jpg"), "image");
    Token second;
    // This image is never written, so its notice needs no copy and succeeds even while the store
    // is blocked.
    second.fileName = QStringLiteral("bild2.jpg");
    append(mMessage(Token()) + mMessage(second));
    // A plain file where the image store folder belongs makes the copy fail.
    {
        QFile blocker(store());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QSignalSpy spy(&m_service, &SidexisInboxService::warnings);
    // The result tells that the pass ran, not that each message succeeded; the failure shows up as
    // a warning.
    ASSERT_TRUE(run(m_service.pollOnce()));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toString().startsWith(QStringLiteral("SIDEXIS-Dienst: Fehler beim Polling – ")));
    // The one row belongs to the second notice: a failed message does not hold up those after it.
    EXPECT_EQ(images(key).size(), 1);

    ASSERT_TRUE(QFile::remove(store()));
    poll();
    const QList<Mmo> rows = images(key);
    // Two rows and not three: only the failed notice is tried again, the one already stored is not
    // repeated.
    ASSERT_EQ(rows.size(), 2);
    const Mmo &first = rows.at(0).mmoid == QStringLiteral("bild1.jpg") ? rows.at(0) : rows.at(1);
    ASSERT_TRUE(first.filePath.has_value());
    EXPECT_TRUE(QFile::exists(*first.filePath));
}

TEST_F(SidexisInboxServiceTest, PassesDoNotOverlap)
{
    append(mMessage(Token()));
    // A QCoro task starts at once and runs to its first suspension, so this pass is still under
    // way when the next one is requested. That one returns false without doing any work.
    QCoro::Task<bool> firstPass = m_service.pollOnce();
    const bool second = run(m_service.pollOnce());
    EXPECT_TRUE(run(std::move(firstPass)));
    EXPECT_FALSE(second);
    EXPECT_EQ(count("SELECT count(*) FROM mmos"), 1);
}

TEST_F(SidexisInboxServiceTest, TimerRunsPassesBetweenStartAndStop)
{
    EXPECT_FALSE(m_service.isRunning());
    m_service.start();
    // Starting twice must have no further effect, which the single log entry checked below shows.
    // Stopping, in contrast, is logged on each call.
    m_service.start();
    EXPECT_TRUE(m_service.isRunning());
    append(mMessage(Token()));
    EXPECT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM mmos") == 1; }));
    m_service.stop();
    m_service.stop();
    EXPECT_FALSE(m_service.isRunning());
    // Entries may still be waiting to be written, so they are flushed before the file is read.
    LogService::flush();
    QFile log(LogService::logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("SidexisInboxService: gestartet")), 1);
    EXPECT_EQ(text.count(QStringLiteral("SidexisInboxService: gestoppt")), 2);

    m_service.dispose();
    QSignalSpy spy(&m_service, &SidexisInboxService::warnings);
    // An unreachable outbox would normally bring a warning. After dispose() a pass can still run,
    // but no longer emits one.
    addSidexis(QStringLiteral("SIDEXIS"), QStringLiteral("SLIDA"), m_dir.filePath(QStringLiteral("gone/a.dat")));
    ASSERT_TRUE(run(m_service.pollOnce()));
    EXPECT_EQ(spy.size(), 0);
}

TEST_F(SidexisInboxServiceTest, ConcurrentImagingSystemGetsExactlyOneRowPerNotice)
{
    struct Case
    {
        const char *mode;
        int count;
    };
    const Case cases[] = {{"reopen", 1000}, {"keep", 1000}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Rounds use the numbers C1 and C2, so each gets its own order and its rows are counted
        // apart.
        const QString patid = QStringLiteral("C") + QString::number(++round);
        m_appender.start(QStringLiteral(OUTBOX_APPENDER_PATH),
                         {outbox(), QString::number(c.count), QString::fromLatin1(c.mode), patid});
        ASSERT_TRUE(m_appender.waitForStarted(5000));
        m_service.start();
        const QByteArray rowsOfPatient = "SELECT count(*) FROM mmos JOIN patients ON patient_uuid = patients.pk_uuid "
                                         "WHERE patid = '" + patid.toLatin1() + "'";
        // Done when the appender has ended, both files are gone and the rows are there. The count
        // is compared with >= so that surplus rows end the wait and fail the exact check below,
        // instead of running into the timeout.
        const bool drained = QTest::qWaitFor([&] {
            return m_appender.state() == QProcess::NotRunning && !QFile::exists(outbox())
                && !QFile::exists(outbox() + QStringLiteral(".work"))
                && count(rowsOfPatient.constData()) >= c.count;
        }, 120000);
        // Stopped before the assertions, since a failing one leaves the test at once.
        m_service.stop();
        ASSERT_TRUE(drained);
        ASSERT_EQ(m_appender.exitCode(), 0);
        const QByteArray distinct = "SELECT count(DISTINCT mmoid) FROM mmos JOIN patients ON "
                                    "patient_uuid = patients.pk_uuid WHERE patid = '" + patid.toLatin1() + "'";
        EXPECT_EQ(count(rowsOfPatient.constData()), c.count);
        // Both counts are needed: 1000 rows with 999 distinct names would mean one notice stored
        // twice and another lost.
        EXPECT_EQ(count(distinct.constData()), c.count);
    }
    // One order per round: the first notice creates it and the other 999 join it.
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 2);
}

} // namespace
