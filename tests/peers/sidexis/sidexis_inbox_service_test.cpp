/*
 * Runs the Sidexis outbox service against real files in a temporary folder and a real database. A
 * test appends framed messages to the outbox, runs passes through `pollOnce` or the timer, and
 * then looks at image rows, orders, copied images and warnings. The fixture owns the repositories,
 * the state machine, a clock set by hand and the service that refers to them. For the replay
 * tests, wrapped repositories and an io hook share one `Faults` object, which throws once at a
 * chosen step; later passes must then finish the notice without a second order or image row.
 */
#include "peers/sidexis/sidexis_inbox_service.h"

#include "foundation/log/log_service.h"
#include "workflow/patient_state_machine.h"
#include "store/database/database_test.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "peers/sidexis/sidexis_message.h"
#include "support/image_notice_fields.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using testing_support::imageNotice;
using testing_support::ImageNoticeFields;

namespace {

/// Runs the event loop until the condition holds (checked every 20 ms) or the time is up.
/// Unlike QTest::qWaitFor, the loop never sleeps between events, so the service's file
/// calls on the thread pool resume it at once.
bool waitRunning(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    // A condition that already holds returns here, without waiting for the first tick of the
    // timer.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    // `loop` is the context object, so the connection ends with the loop and the lambda cannot run
    // on locals that are gone.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(20);
    // Bound to `loop` as well: if the condition comes first, the pending timeout is dropped when
    // the loop is destroyed.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop ends in the same way for success and for timeout, so the condition is asked once
    // more to tell them apart.
    return condition();
}

#ifdef Q_OS_LINUX
/// Sets or clears the append-only attribute: such a file takes appends but cannot be renamed.
bool setAppendOnly(const QString &path, bool on)
{
    // Reading is enough for the attribute calls, and a file that is already append-only could not
    // be opened for plain writing when the attribute is to be cleared.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first and one bit is changed, so the file's other attributes stay
    // as they were.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    // False also where the file system has no such attribute or the process lacks the privilege to
    // set it; the caller skips its test then.
    return ok;
}
#endif

/// Where a fault is injected while one image notice is handled.
enum class Step {
    // Thrown before the orders are read, so nothing has been stored for the notice yet.
    OrderLookup,
    // Not armed through `Faults`: the replay test refuses the insert with a database trigger
    // instead.
    ImageRowInsert,
    AfterImageRow,
    // Raised from the io hook, at the file call named "image".
    ImageCheck,
    // Raised on entry to `updateImagePath`: the image is in the store but its row has no path yet.
    AfterCopy,
    AfterImagePath,
    AfterStateChange,
    // Raised from the io hook, at the file call named "finish".
    Finish,
};

/// The one fault armed for the next pass; it fires once, at the step's hit after the
/// `skip` first ones. The io hook asks from a pool thread.
class Faults
{
public:
    // Clears `m_fired`, so `fired` speaks of the latest arming. With a `skip` of 2, the first two
    // hits of the step pass and the third throws.
    void arm(Step step, int skip = 0)
    {
        QMutexLocker lock(&m_mutex);
        m_armed = step;
        m_skip = skip;
        m_fired = false;
    }
    void hit(Step step)
    {
        QMutexLocker lock(&m_mutex);
        // An empty `m_armed` equals no step, so hits pass freely before arming and after the fault
        // has fired.
        if (m_armed != step)
            return;
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        // Disarmed before the throw, so the replay gets through the same step. The lock is
        // released as the exception leaves.
        m_armed.reset();
        m_fired = true;
        throw AppError(QStringLiteral("injected fault"));
    }
    // Tests ask this to be sure the step was reached; a pass that never came to it would prove
    // nothing about replay.
    bool fired() const
    {
        QMutexLocker lock(&m_mutex);
        return m_fired;
    }

private:
    // Mutable so that the const `fired` can lock it too.
    mutable QMutex m_mutex;
    std::optional<Step> m_armed;
    int m_skip = 0;
    bool m_fired = false;
};

/// The real image rows; a fault fires after the real call where the step says "after".
class FaultyMmoRepository : public IMmoRepository
{
public:
    // Both references are borrowed: the inner repository and the faults must outlive this wrapper
    // and the service that uses it.
    FaultyMmoRepository(IMmoRepository &inner, Faults &faults)
        : m_inner(inner)
        , m_faults(faults)
    {
    }
    // Plain forwarding hands back the inner task as it is; the methods that raise a fault after
    // the real call have to be coroutines, as they must first await it.
    QCoro::Task<QString> create(PartialMmo mmo) override { return m_inner.create(std::move(mmo)); }
    QCoro::Task<std::optional<QString>> createOnce(PartialMmo mmo, std::optional<NewPatient> newOrder) override
    {
        // The inner call has ended before the fault is raised, so the service sees a failure
        // although the row is stored, and the returned value is lost to it.
        std::optional<QString> earlier = co_await m_inner.createOnce(std::move(mmo), std::move(newOrder));
        m_faults.hit(Step::AfterImageRow);
        co_return earlier;
    }
    QCoro::Task<QList<Mmo>> getByPatient(QString patientUuid) override
    {
        return m_inner.getByPatient(std::move(patientUuid));
    }
    QCoro::Task<> deleteByPatient(QString patientUuid) override
    {
        return m_inner.deleteByPatient(std::move(patientUuid));
    }
    QCoro::Task<QList<Mmo>> getByPatientState(PatientState state) override
    {
        return m_inner.getByPatientState(state);
    }
    QCoro::Task<QList<Mmo>> getByPatientCreatedUntil(QDateTime cutoff) override
    {
        return m_inner.getByPatientCreatedUntil(std::move(cutoff));
    }
    // Two fault points enclose one write: the first leaves the row without its path, the second
    // leaves the path stored but the pass failed.
    QCoro::Task<> updateImagePath(QString uuid, std::optional<QString> path) override
    {
        m_faults.hit(Step::AfterCopy);
        co_await m_inner.updateImagePath(std::move(uuid), std::move(path));
        m_faults.hit(Step::AfterImagePath);
    }
    QCoro::Task<> markServed(QStringList uuids) override { return m_inner.markServed(std::move(uuids)); }
    QCoro::Task<std::optional<QString>> moveUnservedToNewOrder(QString patientUuid) override
    {
        return m_inner.moveUnservedToNewOrder(std::move(patientUuid));
    }

private:
    IMmoRepository &m_inner;
    Faults &m_faults;
};

/// The real orders; a fault fires before the lookup of waiting orders or after a state change.
class FaultyPatientRepository : public IPatientRepository
{
public:
    FaultyPatientRepository(IPatientRepository &inner, Faults &faults)
        : m_inner(inner)
        , m_faults(faults)
    {
    }
    QCoro::Task<QString> create(NewPatient order) override { return m_inner.create(std::move(order)); }
    QCoro::Task<std::optional<Patient>> getByUuid(QString uuid) override
    {
        return m_inner.getByUuid(std::move(uuid));
    }
    // Not a coroutine, so the fault is thrown by the call itself, before there is a task. The
    // tests read orders through the unwrapped repository and so cannot use up an armed fault.
    QCoro::Task<QList<Patient>> getByState(PatientState state) override
    {
        m_faults.hit(Step::OrderLookup);
        return m_inner.getByState(state);
    }
    QCoro::Task<QList<Patient>> getByStateWithoutPortrait(PatientState state) override
    {
        return m_inner.getByStateWithoutPortrait(state);
    }
    QCoro::Task<QStringList> getKeysByState(PatientState state) override { return m_inner.getKeysByState(state); }
    // The observer is called before `uuid` is moved into the inner call, and the fault is raised
    // after the new state is stored.
    QCoro::Task<> updateState(QString uuid, PatientState state) override
    {
        // Calling an empty `std::function` would throw, so the observer is optional.
        if (onStateChange)
            onStateChange(uuid, state);
        co_await m_inner.updateState(std::move(uuid), state);
        m_faults.hit(Step::AfterStateChange);
    }

    /// Sees every state change before it is stored.
    std::function<void(const QString &, PatientState)> onStateChange;
    QCoro::Task<> setError(QString uuid, std::optional<QString> text) override
    {
        return m_inner.setError(std::move(uuid), std::move(text));
    }
    QCoro::Task<> updateHidden(QString uuid) override { return m_inner.updateHidden(std::move(uuid)); }
    QCoro::Task<> updateBvs(QString uuid, QString bvs) override
    {
        return m_inner.updateBvs(std::move(uuid), std::move(bvs));
    }
    QCoro::Task<> remove(QString uuid) override { return m_inner.remove(std::move(uuid)); }
    QCoro::Task<int> deleteByBvs(QString bvs) override { return m_inner.deleteByBvs(std::move(bvs)); }
    QCoro::Task<int> deleteByState(PatientState state) override { return m_inner.deleteByState(state); }
    QCoro::Task<int> deleteCreatedUntil(QDateTime cutoff) override
    {
        return m_inner.deleteCreatedUntil(std::move(cutoff));
    }

private:
    IPatientRepository &m_inner;
    Faults &m_faults;
};

// Gives a test one visible SLIDA system named SIDEXIS, its mailbox folder, and a service that does
// nothing until the test runs a pass or starts the timer.
class SidexisInboxServiceTest : public database_testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The log service is static and outlives a single test, so state from an earlier test is
        // dropped before it is set up on this test's folder.
        LogService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        // Opening a file for writing creates the file but not its folder, so `append` needs the
        // mailbox to exist.
        ASSERT_TRUE(QDir().mkpath(mailbox()));
        addSidexis(QStringLiteral("SIDEXIS"), QStringLiteral("SLIDA"), outbox());
    }
    void TearDown() override
    {
        // A running appender would go on writing into the temporary folder, so it is killed and
        // reported as a failure of the test that left it behind.
        if (m_appender.state() != QProcess::NotRunning) {
            m_appender.kill();
            m_appender.waitForFinished(5000);
            ADD_FAILURE() << "the appender was still running";
        }
        // The service goes before the log is reset, because it writes to the log.
        m_service.dispose();
        LogService::resetForTesting();
    }

    QString mailbox() const { return m_dir.filePath(QStringLiteral("mailbox")); }
    QString outbox() const { return m_dir.filePath(QStringLiteral("mailbox/ausgang.dat")); }
    // Left uncreated on purpose of the checks: a test can take a missing or empty folder as proof
    // that nothing was copied, or put a plain file in its place.
    QString store() const { return m_dir.filePath(QStringLiteral("images")); }

    void addSidexis(const QString &bvs, const QString &interface, const QString &outboxPath, bool hidden = false)
    {
        PartialSystem system;
        // The key is derived from `bvs`, so a second call for SIDEXIS meets the same row,
        // sys-SIDEXIS, and gives it another outbox instead of adding a system.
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
        // Append mode creates the file when it is missing, so after the service has taken the
        // outbox the next call starts a new one, as an imaging system would.
        QFile file(path.isEmpty() ? outbox() : path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        // The bytes are flushed and the file closed when `file` goes out of scope, before the next
        // pass can look at it.
        file.write(bytes);
    }

    void writeImage(const QString &name, const QByteArray &content, const QString &folder = {})
    {
        QFile file(QDir(folder.isEmpty() ? mailbox() : folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The names stored here differ from those a test puts into a notice, and the returned key
    // finds the order again whatever its state.
    QString addOrder(const QString &patid, PatientState state, const QString &bvs = QStringLiteral("SIDEXIS"))
    {
        const QString key = run(m_patients.create(NewPatient{.bvs = bvs, .patid = patid,
                                                             .lastname = QStringLiteral("Alt"),
                                                             .firstname = QStringLiteral("Anna")}));
        // Written straight to the repository, past the state machine, so a test can start from a
        // state that an order would normally reach only step by step.
        run(m_patients.updateState(key, state));
        return key;
    }

    /// Runs passes until the outbox is taken and its work file retired.
    void poll()
    {
        // The service renames the outbox to this name before reading it, so a missing outbox alone
        // does not mean that its messages are done.
        const QString work = outbox() + QStringLiteral(".work");
        EXPECT_TRUE(waitUntil([&] {
            // True means that the pass ran; a call made while another pass is under way gives
            // false. Several passes may be needed, as the work file can be kept for the grace
            // period.
            EXPECT_TRUE(run(m_service.pollOnce()));
            return !QFile::exists(outbox()) && !QFile::exists(work);
        }));
    }

    QList<Mmo> images(const QString &orderKey) { return run(m_mmos.getByPatient(orderKey)); }

    // Asks over a connection opened from the database path, apart from the one the repositories
    // use, so it counts what has really been stored.
    qint64 count(const char *sql) { return database_testing::RawConnection(m_path).integer(sql); }
    qint64 count(const QByteArray &sql) { return count(sql.constData()); }

    // The order of these members matters: the service refers to the ones above it, and being
    // declared after them it is destroyed before them.
    PatientRepositoryImpl m_patients{&db().patientDao()};
    SystemRepositoryImpl m_systems{&db().systemDao()};
    MmoRepositoryImpl m_mmos{&db().mmoDao()};
    PatientStateMachine m_stateMachine{m_patients};
    // Stands still unless a test moves it, which makes the warning interval testable to the
    // second.
    QDateTime m_now = QDateTime(QDate(2025, 1, 1), QTime(8, 0));
    // The short grace period keeps `poll` quick. The clock lambda reads `m_now` at each call, so a
    // change by the test takes effect at once.
    SidexisInboxService m_service{m_patients, m_systems, m_mmos, m_stateMachine, store(),
                                  SidexisInboxService::Timing{.period = 10ms, .gracePeriod = 100ms,
                                                              .warningInterval = 5min,
                                                              .clock = [this] { return m_now; }}};
    QProcess m_appender;
};

// Builds the state left on disk and in the database by hand, with a work file but no outbox, and
// lets passes finish it.
TEST_F(SidexisInboxServiceTest, AWorkFileLeftByTheEarlierVersionGoesOnWithTheRowItNoted)
{
    // The earlier version noted "imageKey orderKey" in the progress file once the image row
    // existed, and had no work file id; an update must go on from there without a second row.
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    // Carries the file name of the default notice but no path, so a path found later must come
    // from the passes below.
    PartialMmo earlier;
    earlier.patientUuid = key;
    earlier.mmoid = QStringLiteral("bild1.jpg");
    const QString imageKey = run(m_mmos.create(earlier));
    writeImage(QStringLiteral("bild1.jpg"), "first image");
    append(imageNotice(), outbox() + QStringLiteral(".work"));
    QFile progress(outbox() + QStringLiteral(".progress"));
    ASSERT_TRUE(progress.open(QIODevice::WriteOnly));
    progress.write("0\n" + imageKey.toLatin1() + ' ' + key.toLatin1() + '\n');
    // Closed before the first pass, so the service finds the whole progress file on disk.
    progress.close();

    EXPECT_TRUE(waitUntil([&] {
        EXPECT_TRUE(run(m_service.pollOnce()));
        return !QFile::exists(outbox() + QStringLiteral(".work"));
    }));

    const QList<Mmo> rows = images(key);
    // One row under the old key shows that the notice was continued; a fresh start would have
    // added a second row or another key.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().pkUuid, imageKey);
    ASSERT_TRUE(rows.first().filePath.has_value());
    QFile copied(*rows.first().filePath);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "first image");
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 1);
    EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOEXPORT_READY"));
}

// One outbox holds an image notice, a message of another kind and a second notice, so it also
// shows that a message without an image does not stop the reading.
TEST_F(SidexisInboxServiceTest, ImageNoticeForAWaitingOrderCopiesTheImageAndMovesTheOrder)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    writeImage(QStringLiteral("bild1.jpg"), "first image");
    writeImage(QStringLiteral("bild2.png"), "second image");
    ImageNoticeFields second;
    second.fileName = QStringLiteral("bild2.png");
    // Not in DD.MM.YYYY form, so the row is expected without a date; the emptied time and type
    // must likewise become null and not empty text.
    second.date = QStringLiteral("2024-12-31");
    second.time.clear();
    second.type.clear();
    const QByteArray patient = SidexisMessage::build('N', {QStringLiteral("X"), QStringLiteral("Y")}).value();
    append(imageNotice() + patient + imageNotice(second));
    poll();

    const QList<Mmo> rows = images(key);
    ASSERT_EQ(rows.size(), 2);
    // The order of the rows is not relied on; the two are told apart by their file name.
    const Mmo &first = rows.at(0).mmoid == QStringLiteral("bild1.jpg") ? rows.at(0) : rows.at(1);
    const Mmo &other = rows.at(0).mmoid == QStringLiteral("bild1.jpg") ? rows.at(1) : rows.at(0);
    EXPECT_EQ(first.datum, QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
    EXPECT_EQ(first.zeit, QStringLiteral("10:11:12"));
    EXPECT_EQ(first.type, QStringLiteral("OPG"));
    // The stored name is the row's own key plus the extension of the announced file, so images
    // with equal names do not overwrite each other.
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
    // The image is copied and not moved: the source still belongs to the imaging system.
    EXPECT_TRUE(QFile::exists(QDir(mailbox()).filePath(QStringLiteral("bild1.jpg"))));
    EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOEXPORT_READY"));
    EXPECT_FALSE(QFile::exists(outbox()));
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 1);

    // A later notice for the same patient adds to the same order.
    append(imageNotice());
    // The order is in MMOEXPORT_READY by now and still takes the image. The notice repeats
    // bild1.jpg, yet it is a new message and gives a third row.
    poll();
    EXPECT_EQ(images(key).size(), 3);
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 1);
}

// The announced file is not written, so the copy finds nothing. The notice still counts: the order
// gets its row and moves on.
TEST_F(SidexisInboxServiceTest, MissingImageFileGivesARowWithoutPath)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    append(imageNotice());
    poll();
    const QList<Mmo> rows = images(key);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows.at(0).filePath.has_value());
    EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOEXPORT_READY"));
}

// An order is reused only if it is still open and belongs to the polled system; the last two cases
// each break one of these conditions.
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
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A number of its own for each case, P1 to P4, keeps the order made in one case from
        // taking the notice of the next.
        const QString patid = QStringLiteral("P") + QString::number(++index);
        if (c.existing)
            addOrder(patid, *c.existing, c.existingBvs);
        ImageNoticeFields token;
        token.patid = patid;
        token.lastname = c.lastname;
        // A day past the month's end is carried over: February 1980 had 29 days, so the 31st
        // becomes 2 March, as checked below.
        token.birthday = QStringLiteral("31.02.1980");
        append(imageNotice(token));
        poll();
        const QList<Patient> ready = run(m_patients.getByState(PatientState::mmoexportReady));
        // The orders prepared above are in other states, so a match among the ready ones must be
        // the order created from the notice.
        const auto created = std::find_if(ready.begin(), ready.end(), [&](const Patient &p) { return p.patid == patid; });
        ASSERT_NE(created, ready.end());
        EXPECT_EQ(created->bvs, QStringLiteral("SIDEXIS"));
        // An order needs a name to show, so an empty last name is replaced by the patient number,
        // for instance P2.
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
    const Case cases[] = {
        {QStringLiteral("31.12.2024"), QDate(2024, 12, 31)}, {QStringLiteral("2024-12-31"), std::nullopt},
        {QStringLiteral("32.12.2024"), QDate(2025, 1, 1)},  {QStringLiteral("01.13.2024"), QDate(2025, 1, 1)},
        {QStringLiteral("1.1.2024"), std::nullopt},         {QStringLiteral("aa.bb.cccc"), std::nullopt},
        {QStringLiteral("01.01.20245"), std::nullopt},      {QStringLiteral("01.01.2.24"), std::nullopt},
    };
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoexportReady);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ImageNoticeFields token;
        token.date = c.text;
        // The date text doubles as the file name, so the row of this case can be found among those
        // of earlier cases. No such file exists, which does not matter for the date.
        token.fileName = c.text + QStringLiteral(".jpg");
        append(imageNotice(token));
        poll();
        const QList<Mmo> rows = images(key);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Mmo &m) { return m.mmoid == token.fileName; });
        ASSERT_NE(row, rows.end());
        // Both sides are optionals, so a missing date is compared as null and not as some default
        // date.
        EXPECT_EQ(row->datum, c.expected ? std::optional<QDateTime>(QDateTime(*c.expected, QTime(0, 0))) : std::nullopt);
    }
}

TEST_F(SidexisInboxServiceTest, FileNamesThatLeaveTheOutboxFolderAreRefused)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    // A real file one level above the mailbox: "../secret.jpg" would find it, so an absent image
    // cannot be mistaken for a refusal.
    writeImage(QStringLiteral("secret.jpg"), "outside", m_dir.path());
    const QString names[] = {
        QStringLiteral("../secret.jpg"), QStringLiteral("..\\secret.jpg"), QStringLiteral("sub/x.jpg"),
        QStringLiteral(".."), QStringLiteral("C:secret.jpg"), QStringLiteral("C:\\secret.jpg"),
        m_dir.filePath(QStringLiteral("secret.jpg")),
    };
    // The notices share one outbox, and `poll` returns only once it is taken, so a refused name
    // must not hold up the messages after it.
    for (const QString &name : names) {
        ImageNoticeFields token;
        token.fileName = name;
        append(imageNotice(token));
    }
    poll();
    // A refused name gives no row at all, unlike a missing file, which gives a row without a path;
    // the order therefore stays in its state too.
    EXPECT_TRUE(images(key).isEmpty());
    EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOINFEXPORT"));
    // Passes if the store folder was not created or if it is empty.
    EXPECT_FALSE(QDir(store()).exists() && !QDir(store()).isEmpty());
}

// The names are plain and inside the mailbox, but what they point to is not a regular file: a
// folder and, on Unix, a named pipe and a symbolic link.
TEST_F(SidexisInboxServiceTest, ANoticeNamingNoPlainFileGivesARowWithoutPathAndTheNextNoticeGoesOn)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    writeImage(QStringLiteral("secret.jpg"), "outside", m_dir.path());
    QStringList refused;
    ASSERT_TRUE(QDir(mailbox()).mkdir(QStringLiteral("folder.jpg")));
    refused.append(QStringLiteral("folder.jpg"));
#ifdef Q_OS_UNIX
    // Opening a pipe for reading blocks until a writer comes, so a service that simply opened it
    // would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(mailbox()).filePath(QStringLiteral("pipe.jpg"))).constData(), 0600), 0);
    refused.append(QStringLiteral("pipe.jpg"));
    // The link itself lies in the mailbox, but following it would copy a file from outside.
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("secret.jpg")), QDir(mailbox()).filePath(QStringLiteral("link.jpg"))));
    refused.append(QStringLiteral("link.jpg"));
#endif
    for (const QString &name : std::as_const(refused)) {
        ImageNoticeFields token;
        token.fileName = name;
        append(imageNotice(token));
    }
    writeImage(QStringLiteral("bild1.jpg"), "image");
    // Placed last, so it is reached only if the notices before it did not stop the pass.
    append(imageNotice());
    poll();

    const QList<Mmo> rows = images(key);
    // Four rows on Unix and two elsewhere: one for each refused entry and one for the real image.
    ASSERT_EQ(rows.size(), refused.size() + 1);
    for (const Mmo &row : rows) {
        SCOPED_TRACE(row.mmoid.value_or(QString()).toStdString());
        EXPECT_EQ(row.filePath.has_value(), row.mmoid == QStringLiteral("bild1.jpg"));
    }
    EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOEXPORT_READY"));
    // The target of the link must survive: handling the notice may neither move nor delete it.
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("secret.jpg"))).isFile());
}

TEST_F(SidexisInboxServiceTest, OnlyVisibleSlidaSystemsWithAnOutboxArePolled)
{
    const QString other = m_dir.filePath(QStringLiteral("mailbox/other.dat"));
    const QString hidden = m_dir.filePath(QStringLiteral("mailbox/hidden.dat"));
    // The lower-case interface name shows that "slida" is matched without regard to case.
    addSidexis(QStringLiteral("LOWER"), QStringLiteral("slida"), m_dir.filePath(QStringLiteral("mailbox/lower.dat")));
    addSidexis(QStringLiteral("VDDS1"), QStringLiteral("VDDS"), other);
    addSidexis(QStringLiteral("HIDDEN"), QStringLiteral("SLIDA"), hidden, true);
    ImageNoticeFields token;
    token.patid = QStringLiteral("L1");
    append(imageNotice(token), m_dir.filePath(QStringLiteral("mailbox/lower.dat")));
    append(imageNotice(), other);
    append(imageNotice(), hidden);
    // The main outbox is never written here, so the wait inside is over after its first pass.
    poll();
    const QList<Patient> ready = run(m_patients.getByState(PatientState::mmoexportReady));
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.at(0).bvs, QStringLiteral("LOWER"));
    // The files of the skipped systems must stay where they are, since taking an outbox would
    // rename it.
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(hidden));
}

TEST_F(SidexisInboxServiceTest, UnreachableFoldersAreWarnedAboutAtMostEveryFiveMinutes)
{
    const QString missing = m_dir.filePath(QStringLiteral("share/ausgang.dat"));
    // Replaces the outbox path of the system from `SetUp`; the folder "share" does not exist yet.
    addSidexis(QStringLiteral("SIDEXIS"), QStringLiteral("SLIDA"), missing);
    QSignalSpy spy(&m_service, &SidexisInboxService::warnings);
    QSignalSpy passes(&m_service, &SidexisInboxService::passSucceeded);
    // No outbox or work file of the default path exists in this test, so this call is a single
    // pass and the warnings can be counted exactly.
    poll();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("SIDEXIS Ausgangspostfach nicht erreichbar: ") + missing);
    // One second short of the five minutes (300 s) since the warning, so the next one is still
    // held back.
    m_now = m_now.addSecs(299);
    poll();
    EXPECT_EQ(spy.size(), 1);
    // Now exactly 300 s have passed, which is enough: the limit itself already allows a new
    // warning.
    m_now = m_now.addSecs(1);
    poll();
    EXPECT_EQ(spy.size(), 2);
    // A pass whose warning was held back has failed all the same.
    EXPECT_TRUE(passes.isEmpty());

    // The folder alone is enough for a successful pass; a mailbox without an outbox file is simply
    // empty.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("share"))));
    poll();
    EXPECT_EQ(passes.size(), 1);
    EXPECT_EQ(spy.size(), 2);
}

// The first of two messages fails while its image is copied, after its row was stored, which is
// the point where a careless replay would add a second row.
TEST_F(SidexisInboxServiceTest, AFailedMessageIsProcessedOnceInALaterPass)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    writeImage(QStringLiteral("bild1.jpg"), "image");
    ImageNoticeFields second;
    second.fileName = QStringLiteral("bild2.jpg");
    append(imageNotice() + imageNotice(second));
    // A plain file where the image store folder belongs makes the copy fail.
    {
        QFile blocker(store());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QSignalSpy spy(&m_service, &SidexisInboxService::warnings);
    // The pass still reports that it ran; the failure shows in the warning and not in the return
    // value.
    ASSERT_TRUE(run(m_service.pollOnce()));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toString().startsWith(QStringLiteral("SIDEXIS-Dienst: Fehler beim Polling – ")));
    // One row, that of the first message: the pass stopped there, and the second message was left
    // for later.
    EXPECT_EQ(images(key).size(), 1);

    ASSERT_TRUE(QFile::remove(store()));
    poll();
    const QList<Mmo> rows = images(key);
    // Two rows for two notices: the replay went on with the row the failed pass had left and then
    // took the second message.
    ASSERT_EQ(rows.size(), 2);
    const Mmo &first = rows.at(0).mmoid == QStringLiteral("bild1.jpg") ? rows.at(0) : rows.at(1);
    ASSERT_TRUE(first.filePath.has_value());
    EXPECT_TRUE(QFile::exists(*first.filePath));
}

TEST_F(SidexisInboxServiceTest, PassesDoNotOverlap)
{
    append(imageNotice());
    // A QCoro task starts running when it is called, so this pass is already under way when the
    // next line asks for another.
    QCoro::Task<bool> firstPass = m_service.pollOnce();
    const bool second = run(m_service.pollOnce());
    // The first pass must be run to its end before the rows are counted and the fixture is taken
    // down.
    EXPECT_TRUE(run(std::move(firstPass)));
    EXPECT_FALSE(second);
    EXPECT_EQ(count("SELECT count(*) FROM mmos"), 1);
}

TEST_F(SidexisInboxServiceTest, TimerRunsPassesBetweenStartAndStop)
{
    EXPECT_FALSE(m_service.isRunning());
    m_service.start();
    // A second start changes nothing: the log must show a single start line below.
    m_service.start();
    EXPECT_TRUE(m_service.isRunning());
    append(imageNotice());
    EXPECT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM mmos") == 1; }));
    m_service.stop();
    // A second stop is harmless but does write its log line again, hence the count of 2 below.
    m_service.stop();
    EXPECT_FALSE(m_service.isRunning());
    // The log is read from disk, so what is still buffered has to be written first.
    LogService::flush();
    QFile log(LogService::logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("SidexisInboxService: gestartet")), 1);
    EXPECT_EQ(text.count(QStringLiteral("SidexisInboxService: gestoppt")), 2);

    m_service.dispose();
    QSignalSpy spy(&m_service, &SidexisInboxService::warnings);
    // The folder "gone" does not exist, so a pass on a live service would warn about it; after
    // `dispose` no warning may come out.
    addSidexis(QStringLiteral("SIDEXIS"), QStringLiteral("SLIDA"), m_dir.filePath(QStringLiteral("gone/a.dat")));
    // A pass the timer started before the stop may still be running; it goes on to its end.
    ASSERT_TRUE(waitUntil([&] { return run(m_service.pollOnce()); }));
    EXPECT_EQ(spy.size(), 0);
}

// A separate process appends while the service's timer runs passes, so taking the outbox races
// with real writes from outside.
TEST_F(SidexisInboxServiceTest, ConcurrentImagingSystemGetsExactlyOneRowPerNotice)
{
    struct Case
    {
        const char *mode;
        int count;
    };
#ifdef Q_OS_WIN
    // Under Wine every notice's trips between the threads go through the wine server, and a
    // thousand take minutes; the races are the same with fewer.
    constexpr int Notices = 150;
#else
    constexpr int Notices = 1000;
#endif
    const Case cases[] = {{"reopen", Notices}, {"keep", Notices}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Each mode writes for its own patient, C1 and C2, so the rows of the first round do not
        // count in the second.
        const QString patid = QStringLiteral("C") + QString::number(++round);
        m_appender.start(QStringLiteral(OUTBOX_APPENDER_PATH),
                         {outbox(), QString::number(c.count), QString::fromLatin1(c.mode), patid});
        ASSERT_TRUE(m_appender.waitForStarted(5000));
        // Started once the appender is running, so that both work on the outbox at the same time.
        m_service.start();
        const QByteArray rowsOfPatient = "SELECT count(*) FROM mmos JOIN patients ON patient_uuid = patients.pk_uuid "
                                         "WHERE patid = '" + patid.toLatin1() + "'";
        // The cheap checks come first, and the database is asked only once they hold. The count is
        // compared with >=, so surplus rows end the wait and show up in the exact comparison below
        // instead of as a timeout.
        const bool drained = waitRunning([&] {
            return m_appender.state() == QProcess::NotRunning && !QFile::exists(outbox())
                && !QFile::exists(outbox() + QStringLiteral(".work"))
                && count(rowsOfPatient.constData()) >= c.count;
        }, 100s);
        m_service.stop();
        ASSERT_TRUE(drained);
        ASSERT_EQ(m_appender.exitCode(), 0);
        const QByteArray distinct = "SELECT count(DISTINCT mmoid) FROM mmos JOIN patients ON "
                                    "patient_uuid = patients.pk_uuid WHERE patid = '" + patid.toLatin1() + "'";
        // Both counts are needed: with one notice lost and another doubled, the total would still
        // fit, but the distinct file names would be one short.
        EXPECT_EQ(count(rowsOfPatient.constData()), c.count);
        EXPECT_EQ(count(distinct.constData()), c.count);
    }
    // One order for each of the two modes: the first notice of a patient creates it and the later
    // ones join it.
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 2);
}

} // namespace

namespace {

// Each case makes one notice fail at a step, then lets it be handed out again, by the same service
// or by a new one. Either way one ready order with one copied image must remain.
TEST_F(SidexisInboxServiceTest, ANoticeHandedOutAgainAfterAFailureAtAnyStepEndsWithOneOrderAndOneImage)
{
    struct Case
    {
        const char *name;
        Step step;
        bool waitingOrder;
    };
    const Case cases[] = {
        {"waiting orders not looked up", Step::OrderLookup, true},
        {"new order stored, image row refused", Step::ImageRowInsert, false},
        {"image row refused for a waiting order", Step::ImageRowInsert, true},
        {"after the new order and its image row", Step::AfterImageRow, false},
        {"after the image row of a waiting order", Step::AfterImageRow, true},
        {"before the image is copied", Step::ImageCheck, false},
        {"after the copy", Step::AfterCopy, false},
        {"after the copy, waiting order", Step::AfterCopy, true},
        {"after the image path", Step::AfterImagePath, true},
        {"after the state change", Step::AfterStateChange, true},
        {"at finish, new order", Step::Finish, false},
        {"at finish, waiting order", Step::Finish, true},
    };
    // Declared first because the wrappers and the io hook refer to it, so it is destroyed after
    // them.
    Faults faults;
    FaultyPatientRepository patients(m_patients, faults);
    FaultyMmoRepository mmos(m_mmos, faults);
    // Built on the wrapped repository, so that its state changes pass the fault point too.
    PatientStateMachine stateMachine(patients);
    // An exception from the hook makes the file call fail as a real file error would; calls with
    // other names pass untouched.
    const BlockingIo io([&faults](const QString &call) {
        if (call == QLatin1String("image"))
            faults.hit(Step::ImageCheck);
        else if (call == QLatin1String("finish"))
            faults.hit(Step::Finish);
    });
    // Builds a service with no memory of the one before it, while the database, the files and the
    // wrapped repositories stay the same.
    auto makeService = [&] {
        return std::make_unique<SidexisInboxService>(
            patients, m_systems, mmos, stateMachine, store(),
            SidexisInboxService::Timing{.period = 10ms, .gracePeriod = 100ms, .warningInterval = 5min, .clock = {}},
            io);
    };
    const QString work = outbox() + QStringLiteral(".work");
    int round = 0;
    for (const Case &c : cases) {
        // In the next pass the service may still remember the notice; after a restart it has
        // nothing but the disk and the database to go by.
        for (const bool restart : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (restart ? ", replayed after a restart" : ", replayed in the next pass"));
            // With twelve cases run twice, the patients are R1 to R24, so the counts below concern
            // the current round alone.
            const QString patid = QStringLiteral("R") + QString::number(++round);
            const QByteArray patientFilter = "FROM patients WHERE patid = '" + patid.toLatin1() + "'";
            const QByteArray imageFilter = "FROM mmos JOIN patients ON patient_uuid = patients.pk_uuid "
                                           "WHERE patid = '" + patid.toLatin1() + "'";
            if (c.waitingOrder)
                addOrder(patid, PatientState::mmoinfexport);
            ImageNoticeFields token;
            token.patid = patid;
            token.fileName = patid + QStringLiteral(".jpg");
            writeImage(token.fileName, "image of " + patid.toLatin1());
            append(imageNotice(token));

            std::unique_ptr<SidexisInboxService> service = makeService();
            QSignalSpy warnings(service.get(), &SidexisInboxService::warnings);
            // This fault has to strike inside the real insert, so that undoing the new order along
            // with the image row is tested as well; a wrapper could throw only before or after the
            // whole call.
            if (c.step == Step::ImageRowInsert) {
                ASSERT_EQ(database_testing::RawConnection(m_path).exec(
                              "CREATE TRIGGER refuse_image BEFORE INSERT ON mmos "
                              "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"),
                          SQLITE_OK);
            } else {
                faults.arm(c.step);
            }
            ASSERT_TRUE(run(service->pollOnce()));
            // Exactly one warning shows that the pass failed once and did not go on to fail
            // elsewhere.
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings.at(0).at(0).toString().startsWith(QStringLiteral("SIDEXIS-Dienst: Fehler beim Polling")));
            if (c.step == Step::ImageRowInsert) {
                // Dropped before the replay, which would otherwise be refused again.
                ASSERT_EQ(database_testing::RawConnection(m_path).exec("DROP TRIGGER refuse_image"), SQLITE_OK);
                // The new order went with the refused image row.
                EXPECT_EQ(count("SELECT count(*) " + patientFilter), c.waitingOrder ? 1 : 0);
            } else {
                EXPECT_TRUE(faults.fired());
            }

            if (restart) {
                // The old service is destroyed before the new one is built, so two of them do not
                // work on the same outbox.
                service.reset();
                service = makeService();
            }
            EXPECT_TRUE(waitUntil([&] {
                EXPECT_TRUE(run(service->pollOnce()));
                return !QFile::exists(outbox()) && !QFile::exists(work);
            }));

            EXPECT_EQ(count("SELECT count(*) " + patientFilter), 1);
            EXPECT_EQ(database_testing::RawConnection(m_path).text(("SELECT state " + patientFilter).constData()),
                      QStringLiteral("MMOEXPORT_READY"));
            EXPECT_EQ(count("SELECT count(*) " + imageFilter), 1);
            // Read from the row and not worked out from the key, so the check covers the path that
            // was stored and the file behind it.
            const QString path = database_testing::RawConnection(m_path).text(("SELECT file_path " + imageFilter).constData());
            QFile copy(path);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << path.toStdString();
            EXPECT_EQ(copy.readAll(), "image of " + patid.toLatin1());
            // Counts over all patients, so an order left half made in an earlier round would be
            // noticed too.
            EXPECT_EQ(count("SELECT count(*) FROM patients WHERE state = 'PATDATIMPORT'"), 0);
        }
    }
}

// Once the copy is in the store the source is no longer needed; a replay must find the copy
// instead of recording a missing image.
TEST_F(SidexisInboxServiceTest, AnImageCopiedBeforeItsSourceWasRemovedIsRecordedOnReplay)
{
    const QString key = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    writeImage(QStringLiteral("bild1.jpg"), "image");
    append(imageNotice());
    Faults faults;
    FaultyMmoRepository mmos(m_mmos, faults);
    SidexisInboxService service(m_patients, m_systems, mmos, m_stateMachine, store(),
                                SidexisInboxService::Timing{.period = 10ms, .gracePeriod = 100ms,
                                                            .warningInterval = 5min, .clock = {}});
    // Strikes when the file is in the store but its path is not yet in the row, so the database
    // knows nothing of the copy.
    faults.arm(Step::AfterCopy);
    ASSERT_TRUE(run(service.pollOnce()));
    ASSERT_TRUE(faults.fired());
    // With the source gone, the copy from the failed pass is the one place the image can still
    // come from.
    ASSERT_TRUE(QFile::remove(QDir(mailbox()).filePath(QStringLiteral("bild1.jpg"))));

    EXPECT_TRUE(waitUntil([&] {
        EXPECT_TRUE(run(service.pollOnce()));
        return !QFile::exists(outbox()) && !QFile::exists(outbox() + QStringLiteral(".work"));
    }));
    const QList<Mmo> rows = images(key);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(rows.at(0).filePath.has_value());
    QFile copy(*rows.at(0).filePath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "image");
}

// An append-only file stands in for an outbox that can be read and extended but not renamed.
TEST_F(SidexisInboxServiceTest, AnOutboxThatCannotBeRenamedIsReportedAndStaysWhereItIs)
{
#ifdef Q_OS_LINUX
    const QByteArray message = imageNotice();
    append(message);
    if (!setAppendOnly(outbox(), true))
        GTEST_SKIP() << "the file system does not take the append-only attribute here";
    QSignalSpy spy(&m_service, &SidexisInboxService::warnings);
    const bool ran = run(m_service.pollOnce());
    // Cleared before anything is asserted: a failed assertion leaves the test at once, and an
    // append-only file could not be deleted with the temporary folder.
    const bool cleared = setAppendOnly(outbox(), false);
    ASSERT_TRUE(cleared);
    ASSERT_TRUE(ran);

    ASSERT_EQ(spy.size(), 1);
    const QString warning = spy.at(0).at(0).toString();
    EXPECT_TRUE(warning.startsWith(QStringLiteral("SIDEXIS-Dienst: Fehler beim Polling – Cannot rename ")))
        << warning.toStdString();
    QFile kept(outbox());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The failed rename must leave the message unread and whole, for a later pass to take.
    EXPECT_EQ(kept.readAll(), message);
    EXPECT_FALSE(QFile::exists(outbox() + QStringLiteral(".work")));
    EXPECT_EQ(count("SELECT count(*) FROM mmos"), 0);

    // With the attribute cleared the same file is taken as usual, and its notice gives one row and
    // not two.
    poll();
    EXPECT_EQ(count("SELECT count(*) FROM mmos"), 1);
#else
    GTEST_SKIP() << "the append-only attribute is a Linux feature";
#endif
}

} // namespace

namespace {

TEST_F(SidexisInboxServiceTest, ANoticeInTheNextOutboxIsTakenInTheNextPassWhileTheLastOneMayStillBeWritten)
{
    // Where nobody can tell whether a writer still holds the taken outbox, it is kept for the
    // grace period; the next image notice must not wait for that.
    SidexisInboxService service(m_patients, m_systems, m_mmos, m_stateMachine, store(),
                                SidexisInboxService::Timing{.period = 10ms, .gracePeriod = 1h,
                                                            .warningInterval = 5min, .clock = {}});
    // The file name serves as the image's content too, so the three images differ.
    struct Notice
    {
        const char *patid;
        const char *fileName;
    };
    const Notice notices[] = {{"4711", "a.jpg"}, {"4712", "b.jpg"}, {"4713", "c.jpg"}};
    for (const Notice &notice : notices) {
        SCOPED_TRACE(notice.patid);
        const QString key = addOrder(QString::fromLatin1(notice.patid), PatientState::mmoinfexport);
        writeImage(QString::fromLatin1(notice.fileName), notice.fileName);
        ImageNoticeFields token;
        token.patid = QString::fromLatin1(notice.patid);
        token.fileName = QString::fromLatin1(notice.fileName);
        append(imageNotice(token));

        // A single pass and no waiting: with a grace period of one hour, a service that first
        // waited for the last work file to be retired would leave this notice untouched.
        ASSERT_TRUE(run(service.pollOnce()));
        EXPECT_EQ(run(m_patients.getByUuid(key))->state, QStringLiteral("MMOEXPORT_READY"));
        EXPECT_EQ(images(key).size(), 1);
        // Gone from its place means taken, which leaves the name free for the next notice's
        // outbox.
        EXPECT_FALSE(QFile::exists(outbox()));
    }
    EXPECT_EQ(count("SELECT count(*) FROM mmos"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 3);
    service.dispose();
}

} // namespace
