/*
 * Runs the cleanup on a test database, an image folder and the log, and checks what it leaves
 * behind. The tests store orders and images through the fixture, build a CleanupService with a
 * fixed clock, and compare the new log lines, the remaining rows and the remaining files. The
 * steps that delete orders log in a fixed order: acknowledged orders, done orders, then orders
 * that have reached the age limit. The log and temp services are shared by the whole process, so
 * the fixture resets them before and after each test.
 */
#include "workflow/cleanup_service.h"

#include "foundation/log/log_service.h"
#include "workflow/image_store.h"
#include "workflow/temp_service.h"
#include "store/database/database_error.h"
#include "store/database/database_test.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

using database_testing::DatabaseTest;
using database_testing::RawConnection;

const QString Bvs = QStringLiteral("ROENTGEN");
// Seconds in a day. Ages are given in seconds throughout, so a limit can be missed by one: 3 * Day
// - 1 is 259199.
constexpr qint64 Day = 24 * 60 * 60;

/// The real image store, except that reading image rows fails when they include those of one order.
class RowsFailingMmoRepository : public MmoRepositoryImpl
{
public:
    // The base class gets the DAO of the test's database, so everything except the three
    // overridden reads behaves as usual.
    RowsFailingMmoRepository(MmoDao *dao, QString failingOrder)
        : MmoRepositoryImpl(dao)
        , m_failingOrder(std::move(failingOrder))
    {
    }

    // The base query runs first, so whether this fails depends on the rows found and not on the
    // argument.
    QCoro::Task<QList<Mmo>> getByPatient(QString patientUuid) override
    {
        co_return failIfIncluded(co_await MmoRepositoryImpl::getByPatient(patientUuid));
    }
    QCoro::Task<QList<Mmo>> getByPatientState(PatientState state) override
    {
        co_return failIfIncluded(co_await MmoRepositoryImpl::getByPatientState(state));
    }
    QCoro::Task<QList<Mmo>> getByPatientCreatedUntil(QDateTime cutoff) override
    {
        co_return failIfIncluded(co_await MmoRepositoryImpl::getByPatientCreatedUntil(cutoff));
    }

private:
    // Hands the rows through unchanged, or throws out of the awaited read when one of them belongs
    // to the failing order. All three overrides end here, so a cleanup step that reads that
    // order's images fails whichever of these reads it uses, while steps that do not meet the
    // order carry on.
    QList<Mmo> failIfIncluded(QList<Mmo> rows) const
    {
        for (const Mmo &row : rows) {
            // The match is on an image row, so the failing order needs at least one image; without
            // one the read succeeds.
            if (row.patientUuid == m_failingOrder)
                throw DatabaseError(QStringLiteral("disk I/O error"), 10);
        }
        return rows;
    }

    QString m_failingOrder;
};

class CleanupServiceTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        LogService::resetForTesting();
        TempService::resetForTesting();
        // The temp service stays uninitialised here. Runs are expected to succeed all the same;
        // the one test about the temp directory initialises it itself.
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        ASSERT_TRUE(QDir().mkpath(m_imageDir));
        // addOrder() puts every order under this system, so it is registered before any test body
        // runs.
        addSystem(Bvs);
    }

    // Clears the process-wide services again, so that a later test does not start with this test's
    // log file or temp directory.
    void TearDown() override
    {
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    // Builds a cleanup over the fixture's repositories. A repository passed as `mmos` takes the
    // place of the image repository and has to stay alive until the run is over.
    CleanupService service(IMmoRepository *mmos = nullptr)
    {
        // The clock returns a copy of m_now, the same moment addOrder() counts back from, so an
        // order's age does not grow while the test runs.
        return CleanupService(m_patients, mmos ? *mmos : m_mmos, m_imageDir, [now = m_now] { return now; });
    }

    /// Stores an order created `ageSeconds` before the test's clock (none: no creation time).
    QString addOrder(const QString &uuid, PatientState state, std::optional<qint64> ageSeconds = 0)
    {
        PartialPatient row = order(uuid, Bvs);
        row.state = toSqlValue(state);
        // A positive age lies in the past and a negative one in the future: -Day gives a creation
        // time one day after m_now. The empty case is written out, so that no creation time set by
        // order() remains.
        if (ageSeconds)
            row.createdAt = m_now.addSecs(-*ageSeconds);
        else
            row.createdAt = std::nullopt;
        run(db().patientDao().insertPatient(row));
        return uuid;
    }

    /// Stores an image row for the order; with `fileName` a file of that name is written
    /// to the image store and its path recorded.
    QString addImage(const QString &orderUuid, const QString &key, const std::optional<QString> &fileName = {})
    {
        PartialMmo mmo;
        mmo.pkUuid = key;
        mmo.patientUuid = orderUuid;
        // Without a name the path stays unset, which gives the tests a row that has no file to
        // delete.
        if (fileName) {
            const QString path = imagePath(*fileName);
            writeFile(path);
            mmo.filePath = path;
        }
        run(db().mmoDao().insertMmo(mmo));
        return key;
    }

    QString imagePath(const QString &fileName) const { return QDir(m_imageDir).filePath(fileName); }

    static void writeFile(const QString &path)
    {
        QFile file(path);
        // ASSERT_TRUE returns from this helper alone, which is why the helper returns void. The
        // calling test is marked as failed but goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("image");
    }

    // Read past the repositories, so the result does not depend on the code that did the deleting.
    // The sorting lets a test compare with a list written in key order.
    QStringList orderKeys() { return RawConnection(m_path).texts("SELECT pk_uuid FROM patients ORDER BY pk_uuid"); }
    QStringList imageKeys() { return RawConnection(m_path).texts("SELECT pk_uuid FROM mmos ORDER BY pk_uuid"); }

    /// The messages of the cleanup's log entries so far, in order.
    static QStringList cleanupMessages()
    {
        // Entries may still be waiting to be written; without the flush the file could lack the
        // last ones.
        LogService::flush();
        QFile file(LogService::logFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // Cuts off whatever stands before the service's name, so expected messages need no log
            // prefix. Lines without the name are dropped, among them the detail line that follows
            // a failure.
            const qsizetype start = line.indexOf(QStringLiteral("CleanupService: "));
            if (start >= 0)
                messages << line.mid(start);
        }
        return messages;
    }

    /// Runs the cleanup and returns the messages it logged.
    QStringList runAndCollectMessages(CleanupService cleanup)
    {
        // The log keeps growing during a test, so the count before the run marks where the new
        // entries begin. With 2 entries before and 5 after, mid(2) returns the last 3.
        const qsizetype before = cleanupMessages().size();
        EXPECT_TRUE(run(cleanup.run()).isOk());
        return cleanupMessages().mid(before);
    }

    QString m_imageDir = m_dir.filePath(QStringLiteral("images"));
    // A whole number of seconds, fixed once per test. Creation times are counted back from it and
    // the cleanup uses it as its clock, so the age limit can be checked to the second.
    QDateTime m_now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // Both repositories bind to the DAOs while the fixture is being constructed, so db() has to be
    // usable before SetUp() runs.
    PatientRepositoryImpl m_patients{&db().patientDao()};
    MmoRepositoryImpl m_mmos{&db().mmoDao()};
};

// Of the five image rows four belong to the acknowledged order and go, but two files are counted:
// img-3 has no path and the file of img-5 is gone beforehand.
TEST_F(CleanupServiceTest, AcknowledgedOrdersGoWithTheirImageRowsAndFiles)
{
    addOrder(QStringLiteral("acked"), PatientState::mmoexportDelete);
    addImage(QStringLiteral("acked"), QStringLiteral("img-1"), QStringLiteral("img-1.jpg"));
    addImage(QStringLiteral("acked"), QStringLiteral("img-2"), QStringLiteral("img-2.tif"));
    addImage(QStringLiteral("acked"), QStringLiteral("img-3"));
    // One day old and not acknowledged, so neither its state nor its age removes it.
    addOrder(QStringLiteral("ready"), PatientState::mmoexportReady, Day);
    addImage(QStringLiteral("ready"), QStringLiteral("img-4"), QStringLiteral("img-4.jpg"));
    // A recorded path whose file is gone already is not counted.
    addImage(QStringLiteral("acked"), QStringLiteral("img-5"), QStringLiteral("img-5.jpg"));
    ASSERT_TRUE(QFile::remove(imagePath(QStringLiteral("img-5.jpg"))));

    EXPECT_EQ(runAndCollectMessages(service()),
              QStringList{QStringLiteral("CleanupService: deleted 1 acked patient record(s), 2 orphaned file(s)")});

    EXPECT_EQ(orderKeys(), QStringList{QStringLiteral("ready")});
    EXPECT_EQ(imageKeys(), QStringList{QStringLiteral("img-4")});
    EXPECT_FALSE(QFileInfo::exists(imagePath(QStringLiteral("img-1.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(imagePath(QStringLiteral("img-2.tif"))));
    EXPECT_TRUE(QFileInfo::exists(imagePath(QStringLiteral("img-4.jpg"))));
}

// Each case leaves an empty store behind, which the next one relies on for its counts.
TEST_F(CleanupServiceTest, EachStepLogsItsOrderAndFileCounts)
{
    // One order to store for a case. `files` counts the images with a file; the row without a file
    // that the loop adds comes on top.
    struct Order
    {
        PatientState state;
        qint64 ageSeconds;
        int files;
    };
    // The acknowledged order of 5 days in the second case is also past the age limit, yet it
    // appears in the first message alone: that step has removed it before the age step looks.
    const struct
    {
        const char *name;
        QList<Order> orders;
        QString message;
    } cases[] = {
        {"acked without files", {{PatientState::mmoexportDelete, 0, 0}},
         QStringLiteral("CleanupService: deleted 1 acked patient record(s)")},
        {"two acked with files", {{PatientState::mmoexportDelete, 0, 1}, {PatientState::mmoexportDelete, 5 * Day, 2}},
         QStringLiteral("CleanupService: deleted 2 acked patient record(s), 3 orphaned file(s)")},
        {"done without files", {{PatientState::done, 0, 0}}, QStringLiteral("CleanupService: deleted 1 done patient(s)")},
        {"done with a file", {{PatientState::done, 0, 1}, {PatientState::done, Day, 0}},
         QStringLiteral("CleanupService: deleted 2 done patient(s), 1 file(s)")},
        {"old without files", {{PatientState::patdatimport, 4 * Day, 0}},
         QStringLiteral("CleanupService: deleted 1 patient(s) older than 3 days")},
        {"old with files",
         {{PatientState::mmoinfexport, 3 * Day + 1, 2}, {PatientState::mmoexportReady, 10 * Day, 1}},
         QStringLiteral("CleanupService: deleted 2 patient(s) older than 3 days, 3 file(s)")},
    };
    // Runs on across the cases, so no two orders share a key even when a case fails and leaves
    // rows behind.
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList files;
        for (const Order &o : c.orders) {
            const QString uuid = addOrder(QStringLiteral("order-%1").arg(++number), o.state, o.ageSeconds);
            // A row without a path in every order: it has to go with the order and must not raise
            // the file count.
            addImage(uuid, uuid + QStringLiteral("-none"));
            for (int i = 0; i < o.files; ++i) {
                const QString key = uuid + QStringLiteral("-img-") + QString::number(i);
                addImage(uuid, key, key + QStringLiteral(".jpg"));
                files << imagePath(key + QStringLiteral(".jpg"));
            }
        }

        // Comparing with a list of one also shows that the steps with nothing to do log nothing.
        EXPECT_EQ(runAndCollectMessages(service()), QStringList{c.message});
        EXPECT_TRUE(orderKeys().isEmpty());
        EXPECT_TRUE(imageKeys().isEmpty());
        for (const QString &file : std::as_const(files))
            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    }
}

TEST_F(CleanupServiceTest, WithNothingToRemoveNothingIsDeletedOrLogged)
{
    for (const PatientState state : allPatientStates) {
        // Leaves out the two states that are removed at any age. The others are stored at two
        // days, below the age limit.
        if (state != PatientState::mmoexportDelete && state != PatientState::done)
            addImage(addOrder(QStringLiteral("order-") + toSqlValue(state), state, 2 * Day),
                     QStringLiteral("img-") + toSqlValue(state), QStringLiteral("img-") + toSqlValue(state) + QStringLiteral(".jpg"));
    }
    const QStringList ordersBefore = orderKeys();
    const QStringList imagesBefore = imageKeys();

    EXPECT_TRUE(runAndCollectMessages(service()).isEmpty());

    // Guards the set-up: the four states that passed the filter were all stored, so the
    // comparisons below are not between empty lists. A further entry in allPatientStates would
    // change this number.
    EXPECT_EQ(ordersBefore.size(), 4);
    EXPECT_EQ(orderKeys(), ordersBefore);
    EXPECT_EQ(imageKeys(), imagesBefore);
    EXPECT_EQ(QDir(m_imageDir).entryList(QDir::Files).size(), 4);
}

// The limit itself counts as old: an age of 3 * Day = 259200 seconds is removed, 259199 is kept.
// An order without a creation time has no age and stays, as does one dated in the future.
TEST_F(CleanupServiceTest, OrdersAreRemovedByAgeFromThreeDaysOnWhateverTheirState)
{
    const struct
    {
        const char *uuid;
        PatientState state;
        std::optional<qint64> ageSeconds;
        bool removed;
    } cases[] = {
        {"a-3d-plus-1s", PatientState::mmoinfexport, 3 * Day + 1, true},
        {"b-exactly-3d", PatientState::mmoinfexportReady, 3 * Day, true},
        {"c-3d-minus-1s", PatientState::mmoinfexport, 3 * Day - 1, false},
        {"d-2d", PatientState::mmoinfexport, 2 * Day, false},
        {"e-no-creation-time", PatientState::patdatimport, std::nullopt, false},
        {"f-30d-ready", PatientState::mmoexportReady, 30 * Day, true},
        {"g-in-the-future", PatientState::patdatimport, -Day, false},
    };
    // The keys begin with a to g in the order of the table and orderKeys() sorts, so this list can
    // be compared with it directly.
    QStringList kept;
    for (const auto &c : cases) {
        const QString uuid = QString::fromLatin1(c.uuid);
        addOrder(uuid, c.state, c.ageSeconds);
        addImage(uuid, uuid + QStringLiteral("-img"), uuid + QStringLiteral(".jpg"));
        if (!c.removed)
            kept << uuid;
    }

    // Three orders are at or past the limit: a, b and f. Each has one file, hence the equal
    // counts.
    EXPECT_EQ(runAndCollectMessages(service()),
              QStringList{QStringLiteral("CleanupService: deleted 3 patient(s) older than 3 days, 3 file(s)")});

    EXPECT_EQ(orderKeys(), kept);
    for (const auto &c : cases) {
        const QString uuid = QString::fromLatin1(c.uuid);
        SCOPED_TRACE(c.uuid);
        EXPECT_EQ(imageKeys().contains(uuid + QStringLiteral("-img")), !c.removed);
        EXPECT_EQ(QFileInfo::exists(imagePath(uuid + QStringLiteral(".jpg"))), !c.removed);
    }
}

TEST_F(CleanupServiceTest, AFileThatCannotBeDeletedIsSkippedAndItsOrderGoesAnyway)
{
    addOrder(QStringLiteral("acked"), PatientState::mmoexportDelete);
    addImage(QStringLiteral("acked"), QStringLiteral("img-1"), QStringLiteral("img-1.jpg"));
    // A non-empty folder where the image should be cannot be removed as a file, as a
    // locked file cannot on Windows.
    const QString blocked = imagePath(QStringLiteral("img-2.jpg"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    writeFile(QDir(blocked).filePath(QStringLiteral("inner")));
    // The row is stored by hand because addImage() would try to write a file at this path, where
    // the folder already is.
    PartialMmo mmo;
    mmo.pkUuid = QStringLiteral("img-2");
    mmo.patientUuid = QStringLiteral("acked");
    mmo.filePath = blocked;
    run(db().mmoDao().insertMmo(mmo));

    // Just img-1 is counted. The blocked path adds nothing to the count and does not keep its row
    // or its order in the store.
    EXPECT_EQ(runAndCollectMessages(service()),
              QStringList{QStringLiteral("CleanupService: deleted 1 acked patient record(s), 1 orphaned file(s)")});
    EXPECT_TRUE(orderKeys().isEmpty());
    EXPECT_TRUE(imageKeys().isEmpty());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

// Each case stores one order for each of the three order steps and makes the image read of one of
// them fail. The other two steps must still delete their orders, and the run as a whole must still
// report success.
TEST_F(CleanupServiceTest, AFailingStepIsLoggedAndTheFollowingStepsStillRun)
{
    const struct
    {
        const char *name;
        // State and age together decide which step meets the failing order. The state mmoinfexport
        // is not removed for itself, so that order needs its 4 days to be picked up.
        PatientState failingState;
        qint64 failingAge;
        QString error;
        QStringList others;
    } cases[] = {
        {"acked", PatientState::mmoexportDelete, 0,
         QStringLiteral("CleanupService: failed to clean up acked patients"),
         {QStringLiteral("CleanupService: deleted 1 done patient(s), 1 file(s)"),
          QStringLiteral("CleanupService: deleted 1 patient(s) older than 3 days, 1 file(s)")}},
        {"done", PatientState::done, 0, QStringLiteral("CleanupService: failed to delete done patients"),
         {QStringLiteral("CleanupService: deleted 1 acked patient record(s), 1 orphaned file(s)"),
          QStringLiteral("CleanupService: deleted 1 patient(s) older than 3 days, 1 file(s)")}},
        {"old", PatientState::mmoinfexport, 4 * Day, QStringLiteral("CleanupService: failed to delete old patients"),
         {QStringLiteral("CleanupService: deleted 1 acked patient record(s), 1 orphaned file(s)"),
          QStringLiteral("CleanupService: deleted 1 done patient(s), 1 file(s)")}},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString prefix = QStringLiteral("case%1-").arg(++number);
        const QString failing = addOrder(prefix + QStringLiteral("failing"), c.failingState, c.failingAge);
        addImage(failing, failing + QStringLiteral("-img"), failing + QStringLiteral(".jpg"));
        // One pair per step, in the order the steps run: the first two are caught by their state,
        // the third by its age.
        const QList<std::pair<PatientState, qint64>> others{{PatientState::mmoexportDelete, 0},
                                                            {PatientState::done, 0},
                                                            {PatientState::mmoinfexport, 4 * Day}};
        for (const auto &[state, age] : others) {
            // The failing order already stands for this step; a second one would be kept as well
            // and spoil the comparison of the keys.
            if (state == c.failingState)
                continue;
            const QString uuid = addOrder(prefix + toSqlValue(state), state, age);
            addImage(uuid, uuid + QStringLiteral("-img"), uuid + QStringLiteral(".jpg"));
        }
        RowsFailingMmoRepository mmos(&db().mmoDao(), failing);

        // The error has to appear where the failing step's own message would have been. For `done`
        // it is inserted at index 1, between the message about acknowledged orders and the one
        // about old orders.
        QStringList expected = c.others;
        expected.insert(int(c.failingState == PatientState::mmoexportDelete ? 0
                            : c.failingState == PatientState::done          ? 1
                                                                            : 2),
                        c.error);
        EXPECT_EQ(runAndCollectMessages(service(&mmos)), expected);
        EXPECT_EQ(orderKeys(), QStringList{failing});
        // The read fails before any file of the order is touched, so row and file stay together.
        EXPECT_TRUE(QFileInfo::exists(imagePath(failing + QStringLiteral(".jpg"))));
        // The reason stands on a line of its own without the service's name, which
        // cleanupMessages() leaves out, so the log file is searched directly.
        LogService::flush();
        QFile log(LogService::logFile());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("│ disk I/O error\n")));

        // The order has survived the failure. Left in place, it would be removed in the next case,
        // whose repository fails for another key, and would change that case's counts.
        run(db().patientDao().deleteByUuid(failing));
    }
}

TEST_F(CleanupServiceTest, TheTempDirectoryIsCleanedLastAndItsFailureEndsTheRun)
{
    ASSERT_TRUE(run(TempService::initialize(m_dir.path())).isOk());
    const QString stale = QDir(TempService::tempDir()).filePath(QStringLiteral("PATIENT1.INI"));
    writeFile(stale);
    {
        // The block closes the file before the cleanup runs, since Windows does not delete a file
        // held open this way. setFileTime() itself needs an open file.
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(m_now.addDays(-15), QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(run(service().run()).isOk());
    EXPECT_FALSE(QFileInfo::exists(stale));

    addOrder(QStringLiteral("acked"), PatientState::mmoexportDelete);
    // With its directory gone the temp step cannot list anything and fails.
    ASSERT_TRUE(QDir(TempService::tempDir()).removeRecursively());

    const Result<void> result = run(service().run());

    ASSERT_TRUE(result.isErr());
    EXPECT_TRUE(result.error().message().startsWith(QStringLiteral("Could not list the temp directory")));
    // The run returned an error, yet the order is gone: the order steps were finished before the
    // temp step failed.
    EXPECT_TRUE(orderKeys().isEmpty());
}

TEST_F(CleanupServiceTest, UnfinishedCopiesInTheImageStoreAreDeleted)
{
    // One name comes from ImageStore itself; the other begins with a dot, so the search has to
    // include hidden files.
    const QStringList unfinished{ImageStore::temporaryCopyPath(imagePath(QStringLiteral("img-1.jpg"))),
                                 imagePath(QStringLiteral(".hidden.part"))};
    // None of these ends in exactly `.part`: a longer suffix and one in capitals do not count as
    // unfinished copies.
    const QStringList kept{imagePath(QStringLiteral("img-2.jpg")), imagePath(QStringLiteral("img-3.partial")),
                           imagePath(QStringLiteral("img-4.PART"))};
    for (const QString &file : unfinished + kept)
        writeFile(file);
    // The name matches, but a folder is not a file: it stays and is not counted.
    const QString folder = imagePath(QStringLiteral("folder.part"));
    ASSERT_TRUE(QDir().mkpath(folder));

    EXPECT_EQ(runAndCollectMessages(service()),
              QStringList{QStringLiteral("CleanupService: deleted 2 unfinished image copy file(s)")});
    for (const QString &file : unfinished)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    for (const QString &file : kept)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // Nothing left over: no line; no image store at all: no failure.
    EXPECT_TRUE(runAndCollectMessages(service()).isEmpty());
    ASSERT_TRUE(QDir(m_imageDir).removeRecursively());
    EXPECT_TRUE(runAndCollectMessages(service()).isEmpty());
}

} // namespace
