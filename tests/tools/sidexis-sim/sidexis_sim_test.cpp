// The stand-in imaging system, run as the real program against temporary mailboxes and
// checked against Velmora's own Sidexis sender and inbox service.

#include "foundation/log/log_service.h"
#include "workflow/patient_state_machine.h"
#include "workflow/settings_service.h"
#include "foundation/utils/cp850_codec.h"
#include "store/database/database_test.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/settings_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "peers/sidexis/sidexis_inbox_service.h"
#include "peers/sidexis/sidexis_message.h"
#include "peers/sidexis/sidexis_service.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

using namespace std::chrono_literals;

namespace {

// The program's output with LF line ends: on Windows its text-mode output ends lines in CR LF.
QString textOf(const QByteArray &output)
{
    // Read as UTF-8, so that umlauts in names such as Müller compare equal to the literals in the
    // tests.
    return QString::fromUtf8(output).remove(QLatin1Char('\r'));
}

// What one finished run of the program leaves behind for a test to check, its two output streams
// kept apart.
struct Ran
{
    // -1 is none of the codes the tests expect (0, 64, 66 and 73), so a run that crashed or was
    // killed cannot pass for an expected one.
    int exitCode = -1;
    QString out;
    QString err;
};

// Gives each test its own mailbox folder and a database whose SIDEXIS row points into it. The
// sender writes the inbox file, the program under test reads it and appends to the outbox file,
// and the inbox service takes the outbox into the database. The two sides share nothing but these
// files.
class SidexisSimTest : public database_testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The log is process-wide, so what an earlier test left is dropped before it is set up in
        // this test's folder; TearDown resets it again.
        LogService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        // Only the folder is made, neither of the two files. The test of bad arguments relies on
        // it staying empty.
        ASSERT_TRUE(QDir().mkpath(mailbox()));
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-sidexis");
        system.bvs = QStringLiteral("SIDEXIS");
        system.name = QStringLiteral("Sidexis");
        // The paths are named from the imaging system's side: patdatimport is the file it reads,
        // mmoexport the one it writes.
        system.patdatimport = inbox();
        system.mmoexport = outbox();
        system.bvsInterface = QStringLiteral("SLIDA");
        run(db().systemDao().upsert(system));
    }
    // A watching program is still alive here only if the test returned early, for instance at a
    // failed ASSERT. It is killed so that it does not outlive the test and go on using the
    // mailbox, and the leftover counts as a failure of its own.
    void TearDown() override
    {
        if (m_watch.state() != QProcess::NotRunning) {
            m_watch.kill();
            m_watch.waitForFinished(5000);
            ADD_FAILURE() << "sidexis-sim was still running";
        }
        m_inboxService.dispose();
        LogService::resetForTesting();
    }

    QString mailbox() const { return m_dir.filePath(QStringLiteral("mailbox")); }
    QString inbox() const { return m_dir.filePath(QStringLiteral("mailbox/eingang.dat")); }
    QString outbox() const { return m_dir.filePath(QStringLiteral("mailbox/ausgang.dat")); }
    // Where the inbox service is told to keep its image copies; unlike the mailbox, this folder is
    // not created in SetUp.
    QString store() const { return m_dir.filePath(QStringLiteral("images")); }

    /// Runs the program to its end (at most 20 s).
    static Ran runSim(const QStringList &arguments)
    {
        // The output is read only after the process has ended, so it is complete. QProcess buffers
        // both streams during the wait, so the program does not block on a full pipe.
        QProcess process;
        process.start(QStringLiteral(SIDEXIS_SIM_PATH), arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "sidexis-sim did not end: " << arguments.join(QLatin1Char(' ')).toStdString();
        }
        // An exit code means something only after a normal end; a killed or crashed process has
        // none, hence the -1.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                textOf(process.readAllStandardOutput()), textOf(process.readAllStandardError())};
    }

    // Creates an order and puts it straight into the state mmoinfexport through the repository,
    // without going through m_stateMachine. The returned key is the order's own id, not the patid,
    // and is what send() and images() expect.
    QString addWaitingOrder(const QString &patid, const QString &lastname, const QString &firstname,
                            std::optional<QDate> birthday)
    {
        NewPatient order{.bvs = QStringLiteral("SIDEXIS"), .patid = patid, .lastname = lastname, .firstname = firstname};
        // Without a birthday the field stays unset, which the tests use for patients whose date of
        // birth is not known. With one, it is stored as midnight of that day.
        if (birthday)
            order.birthday = QDateTime(*birthday, QTime(0, 0));
        order.imagetype = QStringLiteral("OPG");
        const QString key = run(m_patients.create(std::move(order)));
        run(m_patients.updateState(key, PatientState::mmoinfexport));
        return key;
    }

    /// Hands the order to the imaging system as Velmora does.
    void send(const QString &key)
    {
        // Order and system are read back from the database, so the sender works on what was stored
        // and not on the values the test typed in.
        const std::optional<Patient> order = run(m_patients.getByUuid(key));
        const std::optional<System> system = run(m_systems.getByBvs(QStringLiteral("SIDEXIS")));
        // A failed ASSERT in this helper only leaves the helper; the calling test is marked as
        // failed but runs on.
        ASSERT_TRUE(order && system);
        ASSERT_TRUE(run(m_sender.sendPatientData(*order, *system)).isOk());
    }

    /// The fields of every notice in the outbox, cut by their framing; `whole`: expect no
    /// bytes after the last notice (not while a writer may be appending).
    QList<QList<QByteArray>> notices(bool whole = true) const
    {
        // A missing outbox counts as no notices, so the function can be polled before the program
        // has written its first one.
        QFile file(outbox());
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QList<QList<QByteArray>> result;
        qsizetype offset = 0;
        // Walks from frame to frame: the declared length covers the whole message, so adding it to
        // the offset lands on the next one. The walk stops at the end or at bytes that do not form
        // a whole message.
        while (SidexisMessage::isFramedAt(data, offset)) {
            const qsizetype length = SidexisMessage::declaredLength(data, offset);
            const QList<QByteArray> pieces = SidexisMessage::pieces(data.mid(offset, length));
            EXPECT_EQ(SidexisMessage::token(pieces), 'M');
            // Two pieces in front of the fields and one behind them belong to the framing. A
            // message of 12 pieces gives mid(2, 9), the nine fields of an image notice.
            result.append(pieces.mid(2, pieces.size() - 3));
            offset += length;
        }
        if (whole) {
            EXPECT_EQ(offset, data.size()) << "bytes after the last whole message";
        }
        return result;
    }

    /// Lets Velmora's inbox service take the outbox until it is consumed.
    void collect()
    {
        // One poll need not be enough, so polling goes on until both the outbox and its ".work"
        // file are gone. The tests call this after runSim() has returned, when no writer can add
        // to the outbox any more.
        EXPECT_TRUE(waitUntil([&] {
            EXPECT_TRUE(run(m_inboxService.pollOnce()));
            return !QFile::exists(outbox()) && !QFile::exists(outbox() + QStringLiteral(".work"));
        }));
    }

    QList<Mmo> images(const QString &orderKey) { return run(m_mmos.getByPatient(orderKey)); }

    // Counts the rows over a connection of its own, whatever their state, so an order created by
    // mistake shows up too.
    qint64 orderCount() { return database_testing::RawConnection(m_path).integer("SELECT count(*) FROM patients"); }

    // A file that cannot be opened gives empty bytes, so a comparison with expected text fails
    // instead of stopping the test.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The order of these members matters: they are built from top to bottom, and the state machine
    // and the services take the repositories above them. db() has to work while the fixture is
    // being constructed, before SetUp runs.
    PatientRepositoryImpl m_patients{&db().patientDao()};
    SystemRepositoryImpl m_systems{&db().systemDao()};
    MmoRepositoryImpl m_mmos{&db().mmoDao()};
    SettingsRepositoryImpl m_settingsRepository{&db().settingsDao()};
    SettingsService m_settings{&m_settingsRepository};
    PatientStateMachine m_stateMachine{m_patients};
    SidexisService m_sender{m_settings};
    // The tests do not start the service but call pollOnce() themselves; the times in milliseconds
    // keep the waiting in collect() short.
    SidexisInboxService m_inboxService{m_patients, m_systems, m_mmos, m_stateMachine, store(),
                                       SidexisInboxService::Timing{.period = 10ms, .gracePeriod = 100ms,
                                                                   .warningInterval = 5min, .clock = {}}};
    // A member and not a local, so that TearDown can still end the program after a test has
    // returned early.
    QProcess m_watch;
};

// Both patients are sent before the program starts, so one run with --once finds two messages in
// the same inbox. The test then follows the answers back through the inbox service to the two
// waiting orders.
TEST_F(SidexisSimTest, OnceAnswersThePatientsVelmoraSentWithImagesVelmoraAttaches)
{
    struct Case
    {
        QString patid;
        QString lastname;
        QString firstname;
        std::optional<QDate> birthday;
        // Filled in by the first loop below, which is why the cases are not const.
        QString key = {};
    };
    // The patients differ where the exchange could lose something: umlauts in both cases, a patid
    // with a leading zero that must stay text, and one birthday that is missing.
    Case cases[] = {{QStringLiteral("4711"), QStringLiteral("Müller"), QStringLiteral("Jürgen"), QDate(1980, 7, 4)},
                    {QStringLiteral("0815"), QStringLiteral("Özdemir"), QStringLiteral("Ömer"), std::nullopt}};
    for (Case &c : cases) {
        c.key = addWaitingOrder(c.patid, c.lastname, c.firstname, c.birthday);
        send(c.key);
    }

    const Ran ran = runSim({QStringLiteral("watch"), QStringLiteral("--inbox"), inbox(), QStringLiteral("--outbox"),
                            outbox(), QStringLiteral("--images"), QStringLiteral("2"), QStringLiteral("--interval-ms"),
                            QStringLiteral("20"), QStringLiteral("--once")});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.isEmpty()) << ran.err.toStdString();
    // Nothing of the inbox is left to be taken again.
    EXPECT_FALSE(QFile::exists(inbox()));
    EXPECT_FALSE(QFile::exists(inbox() + QStringLiteral(".work")));
    EXPECT_FALSE(QFile::exists(inbox() + QStringLiteral(".progress")));

    const QStringList lines = ran.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four lines per patient: one N, two M because of "--images 2", and one X, so 2 × 4 = 8. It
    // has to be an ASSERT, because the loop below picks lines by position.
    ASSERT_EQ(lines.size(), 8) << ran.out.toStdString();
    collect();
    // Still the two orders created above: the notices were matched to them. A notice that matches
    // none makes a new order, as the test of the send command shows.
    EXPECT_EQ(orderCount(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.patid.toStdString());
        const QString person = c.patid + QLatin1Char(' ') + c.lastname + QStringLiteral(", ") + c.firstname;
        const QStringList own = lines.mid(4 * i, 4);
        EXPECT_EQ(own.at(0), QStringLiteral("N ") + person);
        EXPECT_EQ(own.at(3), QStringLiteral("X ") + person + QStringLiteral(" OPG"));
        // Takes everything from the third word on, so "M 4711 x.png" gives "x.png". The names are
        // made up by the program and can only be learned from its output.
        const QStringList names{own.at(1).section(QLatin1Char(' '), 2), own.at(2).section(QLatin1Char(' '), 2)};
        EXPECT_EQ(own.at(1), QStringLiteral("M ") + c.patid + QLatin1Char(' ') + names.at(0));

        const std::optional<Patient> order = run(m_patients.getByUuid(c.key));
        ASSERT_TRUE(order);
        EXPECT_EQ(order->state, QStringLiteral("MMOEXPORT_READY"));
        const QList<Mmo> rows = images(c.key);
        ASSERT_EQ(rows.size(), 2);
        for (const Mmo &row : rows) {
            EXPECT_TRUE(names.contains(row.mmoid.value_or(QString())));
            EXPECT_EQ(row.type, QStringLiteral("OPG"));
            EXPECT_EQ(row.datum.value_or(QDateTime()).date(), QDate::currentDate());
            ASSERT_TRUE(row.filePath);
            // Loads the copy the service stored. A file that is missing or no image would give a
            // null QImage, whose size is not 64 × 64.
            const QImage image(*row.filePath);
            EXPECT_EQ(image.size(), QSize(64, 64));
        }
        // Without this, two rows with the same image would pass the loop above, since each name on
        // its own is in the list.
        EXPECT_NE(rows.at(0).mmoid, rows.at(1).mmoid);
    }
}

// Here the program runs in the background while patients arrive one after the other, so it meets a
// second message after it has already answered the first.
TEST_F(SidexisSimTest, WatchAnswersEachPatientOnceWhileVelmoraKeepsSending)
{
    m_watch.start(QStringLiteral(SIDEXIS_SIM_PATH), {QStringLiteral("watch"), QStringLiteral("--inbox"), inbox(),
                                                     QStringLiteral("--outbox"), outbox(),
                                                     QStringLiteral("--interval-ms"), QStringLiteral("20")});
    ASSERT_TRUE(m_watch.waitForStarted(5000));
    const QStringList patids{QStringLiteral("4711"), QStringLiteral("0815")};
    for (qsizetype i = 0; i < patids.size(); ++i) {
        send(addWaitingOrder(patids.at(i), QStringLiteral("Müller"), QStringLiteral("Jürgen"), std::nullopt));
        // Waits for the answer to this patient before the next is sent. The program may be in the
        // middle of writing, so bytes after the last whole notice are tolerated.
        ASSERT_TRUE(waitUntil([&] { return notices(false).size() == i + 1; }));
    }
    // Once the taken inbox is retired, nothing can be answered again.
    ASSERT_TRUE(waitUntil([&] {
        return !QFile::exists(inbox()) && !QFile::exists(inbox() + QStringLiteral(".work"));
    }));
    m_watch.terminate();
    ASSERT_TRUE(m_watch.waitForFinished(5000));

    // The program has ended, so the outbox must now end exactly with a whole notice.
    const QList<QList<QByteArray>> sent = notices();
    ASSERT_EQ(sent.size(), 2);
    for (qsizetype i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(sent.at(i).size(), 9);
        // Names travel in code page 850, where ü is a single byte: Müller takes six bytes there
        // and seven in UTF-8.
        EXPECT_EQ(sent.at(i).at(0), Cp850Codec::encodeString(QStringLiteral("Müller")));
        EXPECT_EQ(sent.at(i).at(3), patids.at(i).toLatin1());
        // The ninth field is the name of the image file, without a folder; the file lies beside
        // the outbox.
        EXPECT_TRUE(QFile::exists(QDir(mailbox()).filePath(QString::fromLatin1(sent.at(i).at(8)))));
    }
    const QString out = textOf(m_watch.readAllStandardOutput());
    // Exactly one line per patient shows that polling the inbox again did not answer the same
    // patient twice.
    EXPECT_EQ(out.count(QStringLiteral("N 4711 Müller, Jürgen\n")), 1) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("N 0815 Müller, Jürgen\n")), 1) << out.toStdString();
}

// No order exists beforehand, so the inbox service has to create one from the notices alone. The
// images of two separate runs must end up in that same order.
TEST_F(SidexisSimTest, SendAppendsNoticesThatGiveAnOrderWithItsImages)
{
    {
        // Occupies the name b.jpg with content that is no image, so the last check can tell
        // whether the program kept the file or wrote its own over it.
        QFile taken(QDir(mailbox()).filePath(QStringLiteral("b.jpg")));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("taken before");
    }
    const QStringList patient{QStringLiteral("send"),       QStringLiteral("--outbox"),   outbox(),
                              QStringLiteral("--patid"),    QStringLiteral("0815"),       QStringLiteral("--lastname"),
                              QStringLiteral("Groß"),       QStringLiteral("--firstname"), QStringLiteral("Änne"),
                              QStringLiteral("--birthday"), QStringLiteral("02.03.1975")};
    const Ran named = runSim(patient + QStringList{QStringLiteral("--image"), QStringLiteral("a.png"),
                                                   QStringLiteral("--image"), QStringLiteral("b.jpg")});
    ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_EQ(named.out, QStringLiteral("M 0815 a.png\nM 0815 b.jpg\n"));
    // Without a name, a new image file is made up.
    const Ran unnamed = runSim(patient);
    ASSERT_EQ(unnamed.exitCode, 0) << unnamed.err.toStdString();
    ASSERT_TRUE(unnamed.out.startsWith(QStringLiteral("M 0815 sim-0815-"))) << unnamed.out.toStdString();
    // The last word still carries the line end, which trimmed() removes so that the name can serve
    // as a key below.
    const QString madeUp = unnamed.out.section(QLatin1Char(' '), 2).trimmed();
    collect();

    const QList<Patient> ready = run(m_patients.getByState(PatientState::mmoexportReady));
    ASSERT_EQ(ready.size(), 1);
    const Patient &order = ready.at(0);
    EXPECT_EQ(order.bvs, QStringLiteral("SIDEXIS"));
    EXPECT_EQ(order.patid, QStringLiteral("0815"));
    EXPECT_EQ(order.lastname, QStringLiteral("Groß"));
    EXPECT_EQ(order.firstname, QStringLiteral("Änne"));
    // The argument is written day first: 02.03.1975 is the second of March.
    EXPECT_EQ(order.birthday, QDateTime(QDate(1975, 3, 2), QTime(0, 0)));
    QHash<QString, QString> copies;
    for (const Mmo &row : images(order.pkUuid))
        copies.insert(row.mmoid.value_or(QString()), row.filePath.value_or(QString()));
    // The hash is keyed by image name, so a size of three also proves that the three names differ.
    ASSERT_EQ(copies.size(), 3);
    EXPECT_EQ(QImage(copies.value(QStringLiteral("a.png"))).size(), QSize(64, 64));
    EXPECT_EQ(QImage(copies.value(madeUp)).size(), QSize(64, 64));
    EXPECT_EQ(contents(copies.value(QStringLiteral("b.jpg"))), "taken before");
}

// Each case breaks a command in one place. By the table, wrong or missing arguments end with 64, a
// missing inbox folder with 66 and an unusable outbox with 73.
TEST_F(SidexisSimTest, BadArgumentsFailWithAMessageAndWriteNothing)
{
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString message;
    };
    // The folder "gone" is not created anywhere, so the path fails because of its folder and not
    // because the file is absent.
    const QString missingFolder = m_dir.filePath(QStringLiteral("gone/ausgang.dat"));
    // A complete, valid command; the cases append one wrong part to it. --once makes the run end
    // by itself even if the part were accepted.
    const QStringList watch{QStringLiteral("watch"), QStringLiteral("--inbox"), inbox(), QStringLiteral("--outbox"),
                            outbox(), QStringLiteral("--once")};
    // Left without an outbox on purpose, so that one case can miss it and others can add a wrong
    // one. The first five entries end with Müller, so send.mid(0, 5) cuts off --firstname and its
    // value.
    const QStringList send{QStringLiteral("send"), QStringLiteral("--patid"), QStringLiteral("4711"),
                           QStringLiteral("--lastname"), QStringLiteral("Müller"), QStringLiteral("--firstname"),
                           QStringLiteral("Jürgen")};
    const QStringList toOutbox{QStringLiteral("--outbox"), outbox()};
    const Case cases[] = {
        {{}, 64, QStringLiteral("no command given")},
        {{QStringLiteral("take")}, 64, QStringLiteral("unknown command \"take\"")},
        {{QStringLiteral("watch"), QStringLiteral("--outbox"), outbox()}, 64, QStringLiteral("--inbox is required")},
        {watch + QStringList{QStringLiteral("--images"), QStringLiteral("two")}, 64, QStringLiteral("--images must be")},
        {watch + QStringList{QStringLiteral("--interval-ms"), QStringLiteral("0")}, 64,
         QStringLiteral("--interval-ms must be")},
        {watch + QStringList{QStringLiteral("--fast")}, 64, QStringLiteral("Unknown option 'fast'")},
        {watch + QStringList{QStringLiteral("extra")}, 64, QStringLiteral("unexpected argument \"extra\"")},
        {{QStringLiteral("watch"), QStringLiteral("--inbox"), m_dir.filePath(QStringLiteral("gone/eingang.dat")),
          QStringLiteral("--outbox"), outbox(), QStringLiteral("--once")},
         66, QStringLiteral("inbox folder")},
        {{QStringLiteral("watch"), QStringLiteral("--inbox"), inbox(), QStringLiteral("--outbox"), missingFolder,
          QStringLiteral("--once")},
         73, QStringLiteral("outbox folder")},
        {send, 64, QStringLiteral("--outbox is required")},
        {send.mid(0, 5) + toOutbox, 64, QStringLiteral("--firstname is required")},
        {send + toOutbox + QStringList{QStringLiteral("--birthday"), QStringLiteral("1980-07-04")}, 64,
         QStringLiteral("is not a date")},
        {send + toOutbox + QStringList{QStringLiteral("--image"), QStringLiteral("../bild.png")}, 64,
         QStringLiteral("is not a plain file name")},
        {send + QStringList{QStringLiteral("--outbox"), missingFolder}, 73, QStringLiteral("outbox folder")},
        {send + QStringList{QStringLiteral("--outbox"), mailbox()}, 73, QStringLiteral("is not a file")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Ran ran = runSim(c.arguments);
        EXPECT_EQ(ran.exitCode, c.exitCode);
        EXPECT_TRUE(ran.err.startsWith(QStringLiteral("sidexis-sim: "))) << ran.err.toStdString();
        EXPECT_TRUE(ran.err.contains(c.message)) << ran.err.toStdString();
        EXPECT_TRUE(ran.out.isEmpty()) << ran.out.toStdString();
    }
    // Checked once after all cases: no rejected call may have left an image, an outbox or a
    // working file behind.
    EXPECT_EQ(QDir(mailbox()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
