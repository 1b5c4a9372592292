/*
 * Runs SidexisNoticeApply against a database and real folders, where a notice about one image
 * turns into an image row, a copy of the file in the store and an order that is ready for export.
 * The fixture provides the repositories, the state machine and a mailbox folder that holds both
 * the outbox and the image files. The tests vary the waiting order, what lies in the mailbox and
 * the step that fails, then read rows, order state and files back. Rounds within a test share one
 * database and one store, so each round uses its own patient number and message key.
 */
#include "peers/sidexis/sidexis_notice_apply.h"

#include "foundation/log/log_service.h"
#include "workflow/patient_state_machine.h"
#include "store/database/database_test.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "peers/sidexis/sidexis_notice.h"
#include "support/image_notice_fields.h"
#include "support/io_gate.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

namespace {

class SidexisNoticeApplyTest : public database_testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The log service is reached through static calls and is not owned by the fixture, so it
        // is reset here and again in TearDown; otherwise state from one test could reach the next.
        LogService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        ASSERT_TRUE(QDir().mkpath(mailbox()));
        // Orders belong to an imaging system.
        PartialSystem sidexis;
        sidexis.pkUuid = QStringLiteral("sys-SIDEXIS");
        sidexis.bvs = QStringLiteral("SIDEXIS");
        sidexis.name = QStringLiteral("SIDEXIS");
        sidexis.mmoexport = outbox();
        sidexis.bvsInterface = QStringLiteral("SLIDA");
        run(db().systemDao().upsert(sidexis));
    }
    void TearDown() override { LogService::resetForTesting(); }

    QString mailbox() const { return m_dir.filePath(QStringLiteral("mailbox")); }
    QString outbox() const { return m_dir.filePath(QStringLiteral("mailbox/ausgang.dat")); }
    // SetUp creates the mailbox but not this folder. Applying a notice has to create it, and one
    // of the failure cases depends on it being absent at first.
    QString store() const { return m_dir.filePath(QStringLiteral("images")); }

    /// The notice the outbox reader would hand out as message `key`.
    static SidexisNotice notice(const QString &patid, const QString &fileName,
                                const QString &lastname = QStringLiteral("Müller"),
                                const QString &key = QStringLiteral("work-1/0"))
    {
        // Fields not set here keep the defaults of ImageNoticeFields. The date, time, type, first
        // name and birthday that the tests expect come from those defaults.
        testing_support::ImageNoticeFields fields;
        fields.patid = patid;
        fields.fileName = fileName;
        fields.lastname = lastname;
        return *SidexisNotice::read(testing_support::imageNotice(fields), key, std::nullopt).value();
    }

    void writeImage(const QString &name, const QByteArray &content)
    {
        // The file goes into the folder of the outbox, which is where apply looks for the name in
        // the notice. Leaving the function closes the file, so its content is written out before
        // apply reads it.
        QFile file(QDir(mailbox()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    /// An order of the Sidexis system in `state`, as the inbox would find it waiting.
    Patient addOrder(const QString &patid, PatientState state)
    {
        // The last name differs from the "Müller" of the notices on purpose or not, but the effect
        // counts: an image reaches this order because the order is passed to apply, not because
        // the names agree.
        const QString key = run(m_patients.create(NewPatient{.bvs = QStringLiteral("SIDEXIS"), .patid = patid,
                                                             .lastname = QStringLiteral("Alt"),
                                                             .firstname = QStringLiteral("Anna")}));
        // The state is set through the repository, past the state machine, so a test can start
        // from any state. The order is read again afterwards because the returned Patient must
        // carry the new state.
        run(m_patients.updateState(key, state));
        return *run(m_patients.getByUuid(key));
    }

    Result<void> apply(const SidexisNotice &notice, const std::optional<Patient> &waiting)
    {
        return run(m_apply.apply(notice, outbox(), QStringLiteral("SIDEXIS"), waiting));
    }

    QList<Mmo> images(const QString &orderKey) { return run(m_mmos.getByPatient(orderKey)); }
    QString state(const QString &orderKey) { return run(m_patients.getByUuid(orderKey))->state; }
    qint64 count(const char *sql) { return database_testing::RawConnection(m_path).integer(sql); }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        // The marker keeps a missing or unreadable file apart from an empty one, so a comparison
        // fails with a telling value.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // These members are initialised in this order and before SetUp runs. The state machine takes
    // the patient repository, and m_apply takes all three, so m_apply has to stay last.
    PatientRepositoryImpl m_patients{&db().patientDao()};
    MmoRepositoryImpl m_mmos{&db().mmoDao()};
    PatientStateMachine m_stateMachine{m_patients};
    SidexisNoticeApply m_apply{m_patients, m_mmos, m_stateMachine, store()};
};

TEST_F(SidexisNoticeApplyTest, AWaitingOrderGetsTheImageRowAndTheCopyAndIsReadyAfterwards)
{
    struct Case
    {
        const char *name;
        PatientState waiting;
    };
    const Case cases[] = {
        {"waiting for its images", PatientState::mmoinfexport},
        {"ready with an image already", PatientState::mmoexportReady},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString patid = QStringLiteral("P") + QString::number(++round);
        const Patient order = addOrder(patid, c.waiting);
        const SidexisNotice image = notice(patid, patid + QStringLiteral(".jpg"),
                                           QStringLiteral("Müller"), QStringLiteral("work-1/") + patid);
        // The content names the patient number, so a copy taken from another round's image would
        // be noticed.
        writeImage(image.fileName, "image of " + patid.toLatin1());

        const Result<void> applied = apply(image, order);
        ASSERT_TRUE(applied.isOk()) << applied.error().message().toStdString();

        const QList<Mmo> rows = images(order.pkUuid);
        ASSERT_EQ(rows.size(), 1);
        const Mmo &row = rows.first();
        EXPECT_EQ(row.pkUuid, image.imageKey);
        EXPECT_EQ(row.mmoid, image.fileName);
        EXPECT_EQ(row.datum, QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
        EXPECT_EQ(row.zeit, QStringLiteral("10:11:12"));
        EXPECT_EQ(row.type, QStringLiteral("OPG"));
        // The copy is named after the image key and keeps only the extension of the original, so
        // two images that share a file name do not overwrite each other in the store.
        EXPECT_EQ(row.filePath, QDir(store()).filePath(image.imageKey + QStringLiteral(".jpg")));
        EXPECT_EQ(contentOf(*row.filePath), "image of " + patid.toLatin1());
        // The imaging system's file stays where it is.
        EXPECT_TRUE(QFile::exists(QDir(mailbox()).filePath(image.fileName)));
        EXPECT_EQ(state(order.pkUuid), QStringLiteral("MMOEXPORT_READY"));
    }
    // One order per round was added by addOrder. A third would mean that apply had created an
    // order although one was waiting.
    EXPECT_EQ(count("SELECT count(*) FROM patients"), 2);
}

TEST_F(SidexisNoticeApplyTest, WithoutAWaitingOrderTheNoticeCreatesOneThatIsReady)
{
    struct Case
    {
        const char *name;
        QString lastname;
        QString expectedLastname;
    };
    // The expected "N2" is the patient number of the second round, so the case without a last name
    // has to stay second in this list. No image file is written in this test; the order becomes
    // ready all the same.
    const Case cases[] = {
        {"named", QStringLiteral("Müller"), QStringLiteral("Müller")},
        {"no last name: the patient number stands in", QString(), QStringLiteral("N2")},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString patid = QStringLiteral("N") + QString::number(++round);
        const SidexisNotice image =
            notice(patid, QStringLiteral("bild.jpg"), c.lastname, QStringLiteral("work-2/") + patid);

        const Result<void> applied = apply(image, std::nullopt);
        ASSERT_TRUE(applied.isOk()) << applied.error().message().toStdString();

        // The key of the new order is already fixed in the notice, before anything is stored,
        // which lets the test look the order up directly.
        const std::optional<Patient> created = run(m_patients.getByUuid(image.newOrderKey));
        ASSERT_TRUE(created.has_value());
        EXPECT_EQ(created->state, QStringLiteral("MMOEXPORT_READY"));
        EXPECT_EQ(created->bvs, QStringLiteral("SIDEXIS"));
        EXPECT_EQ(created->patid, patid);
        EXPECT_EQ(created->lastname, c.expectedLastname);
        EXPECT_EQ(created->firstname, QStringLiteral("Jürgen"));
        EXPECT_EQ(created->birthday, QDateTime(QDate(1980, 7, 4), QTime(0, 0)));
        const QList<Mmo> rows = images(image.newOrderKey);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().pkUuid, image.imageKey);
    }
}

TEST_F(SidexisNoticeApplyTest, WhatLiesBesideTheOutboxDecidesWhetherTheRowGetsAFile)
{
    struct Case
    {
        const char *name;
        /// Prepares the image named `fileName` whose copy in the store would be `target`.
        std::function<void(const QString &fileName, const QString &target)> prepare;
        bool recorded;
    };
    // Only a plain file in the mailbox or a copy already in the store gives the row a path. A
    // directory of the right name counts as no file. The last case stands for a repeated notice
    // whose source has gone since the first attempt: the existing copy must still be recorded.
    const Case cases[] = {
        {"a plain file", [this](const QString &name, const QString &) { writeImage(name, "image"); }, true},
        {"nothing", [](const QString &, const QString &) {}, false},
        {"a directory",
         [this](const QString &name, const QString &) { ASSERT_TRUE(QDir(mailbox()).mkdir(name)); }, false},
        {"nothing, but an earlier attempt copied it",
         [this](const QString &, const QString &target) {
             ASSERT_TRUE(QDir().mkpath(store()));
             QFile copy(target);
             ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
             copy.write("image");
         },
         true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString patid = QStringLiteral("F") + QString::number(++round);
        const Patient order = addOrder(patid, PatientState::mmoinfexport);
        const SidexisNotice image = notice(patid, patid + QStringLiteral(".jpg"), QStringLiteral("Müller"),
                                           QStringLiteral("work-3/") + patid);
        const QString target = QDir(store()).filePath(image.storedFileName());
        c.prepare(image.fileName, target);

        const Result<void> applied = apply(image, order);
        ASSERT_TRUE(applied.isOk()) << applied.error().message().toStdString();

        const QList<Mmo> rows = images(order.pkUuid);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().filePath, c.recorded ? std::optional<QString>(target) : std::nullopt);
        EXPECT_EQ(QFile::exists(target), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(contentOf(target), "image");
        }
        // Also without a file the order moves: the PVS gets "pending" for the image.
        EXPECT_EQ(state(order.pkUuid), QStringLiteral("MMOEXPORT_READY"));
    }
}

TEST_F(SidexisNoticeApplyTest, AFailureIsReturnedAndApplyingTheNoticeAgainEndsWithOneOrderAndOneImage)
{
    struct Case
    {
        const char *name;
        bool waiting;
        QString message;
        std::function<void()> fail;
        std::function<void()> mend;
    };
    // The store case has to run first. Its blocker is a plain file at the store's path, and it can
    // be created only while no folder is there; the successful second attempt of a round leaves
    // that folder behind.
    const Case cases[] = {
        {"the image store cannot be created", false, QStringLiteral("Cannot create ") + store(),
         [this] {
             // A plain file where the image store folder belongs.
             QFile blocker(store());
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         [this] { ASSERT_TRUE(QFile::remove(store())); }},
        {"the order cannot be moved", true, QStringLiteral("State transition failed"),
         [this] {
             // The trigger is part of the database itself, so it also hits updates made through
             // the repositories. It refuses only changes of the state column; inserting rows still
             // works, so the failure comes at the move of the order.
             ASSERT_EQ(database_testing::RawConnection(m_path).exec(
                           "CREATE TRIGGER refuse_state BEFORE UPDATE OF state ON patients "
                           "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"),
                       SQLITE_OK);
         },
         [this] {
             ASSERT_EQ(database_testing::RawConnection(m_path).exec("DROP TRIGGER refuse_state"), SQLITE_OK);
         }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString patid = QStringLiteral("R") + QString::number(++round);
        // The order is added before the fault is set up, because addOrder updates the state itself
        // and the trigger would refuse that too.
        const std::optional<Patient> waiting =
            c.waiting ? std::optional<Patient>(addOrder(patid, PatientState::mmoinfexport)) : std::nullopt;
        const SidexisNotice image = notice(patid, QStringLiteral("bild.jpg"), QStringLiteral("Müller"),
                                           QStringLiteral("work-4/") + patid);
        writeImage(image.fileName, "image of " + patid.toLatin1());
        const QString orderKey = waiting ? waiting->pkUuid : image.newOrderKey;

        c.fail();
        const Result<void> failed = apply(image, waiting);
        ASSERT_TRUE(failed.isErr());
        EXPECT_EQ(failed.error().message(), c.message);
        c.mend();

        // The outbox reader hands the message out again, the waiting order as it was found then.
        const Result<void> applied = apply(image, waiting);
        ASSERT_TRUE(applied.isOk()) << applied.error().message().toStdString();
        const QList<Mmo> rows = images(orderKey);
        // Whatever the failed attempt left behind, the second one must not double it. The notice
        // carries fixed keys for the image and for a new order, so both attempts aim at the same
        // rows.
        ASSERT_EQ(rows.size(), 1);
        ASSERT_TRUE(rows.first().filePath.has_value());
        EXPECT_EQ(contentOf(*rows.first().filePath), "image of " + patid.toLatin1());
        EXPECT_EQ(state(orderKey), QStringLiteral("MMOEXPORT_READY"));
        const QByteArray orders = "SELECT count(*) FROM patients WHERE patid = '" + patid.toLatin1() + "'";
        EXPECT_EQ(count(orders.constData()), 1);
    }
}

TEST_F(SidexisNoticeApplyTest, AnImageForAnOrderAcknowledgedSinceItWasFoundGoesToANewOrder)
{
    // The order as the inbox found it; the PVS acknowledges it before the image is stored.
    const Patient found = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    // From here on the copy in found is out of date: it still says the order waits for images
    // while the database has it as MMOEXPORT_DELETE. Apply must therefore go by the stored state,
    // not by the Patient it is given.
    run(m_patients.updateState(found.pkUuid, PatientState::mmoexportDelete));
    const SidexisNotice image = notice(QStringLiteral("4711"), QStringLiteral("bild.jpg"));
    writeImage(image.fileName, "late image");

    const Result<void> applied = apply(image, found);
    ASSERT_TRUE(applied.isOk()) << applied.error().message().toStdString();

    EXPECT_EQ(state(found.pkUuid), QStringLiteral("MMOEXPORT_DELETE"));
    EXPECT_TRUE(images(found.pkUuid).isEmpty());
    // The acknowledged order is in another state, so the one ready order found here is the new
    // one, with the same patient number.
    const QList<Patient> ready = run(m_patients.getByState(PatientState::mmoexportReady));
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.first().patid, QStringLiteral("4711"));
    const QList<Mmo> rows = images(ready.first().pkUuid);
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(rows.first().filePath.has_value());
    EXPECT_EQ(contentOf(*rows.first().filePath), "late image");
}

TEST_F(SidexisNoticeApplyTest, ACallWhoseObjectIsGoneStopsAtItsNextStep)
{
    const Patient order = addOrder(QStringLiteral("4711"), PatientState::mmoinfexport);
    const SidexisNotice image = notice(QStringLiteral("4711"), QStringLiteral("bild.jpg"));
    writeImage(image.fileName, "image");
    testing_support::IoGate gate(QStringLiteral("image"));
    gate.arm();
    // The object is held by pointer, unlike m_apply, so that it can be destroyed while its call is
    // suspended. The repositories and the state machine belong to the fixture and outlive it.
    auto applying = std::make_unique<SidexisNoticeApply>(m_patients, m_mmos, m_stateMachine, store(), gate.io());

    QCoro::Task<Result<void>> call = applying->apply(image, outbox(), QStringLiteral("SIDEXIS"), order);
    // The object may go only once the gate holds the call; destroyed earlier or later, it would
    // not be gone in the middle of a step. Opening the gate then lets the call resume without its
    // object.
    ASSERT_TRUE(waitUntil([&] { return gate.held() == 1; }));
    applying.reset();
    gate.open();
    const Result<void> stopped = run(std::move(call));

    EXPECT_TRUE(stopped.isErr());
    // The image row is stored before the gated step, so it remains, but without a path. Neither
    // the copy nor the move of the order follows, which leaves the order waiting.
    const QList<Mmo> rows = images(order.pkUuid);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows.first().filePath.has_value());
    EXPECT_FALSE(QFile::exists(QDir(store()).filePath(image.storedFileName())));
    EXPECT_EQ(state(order.pkUuid), QStringLiteral("MMOINFEXPORT"));
}

} // namespace
