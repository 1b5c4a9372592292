/*
 * Checks how AppDatabase opens, upgrades, queues on and closes its SQLite file, and which rules
 * the schema itself enforces. The database opens its file at the first statement, so many tests
 * prepare the file beforehand through a RawConnection, then send a statement through a DAO to
 * trigger the opening. A second raw connection afterwards shows what is really in the file,
 * independent of the DAOs. Once closed, an AppDatabase refuses statements, so reopening means
 * building a new object on the same path.
 */
#include "store/database/app_database.h"

#include "store/database/tables/mmos.h"
#include "store/database/tables/patients.h"
#include "store/database/tables/settings.h"
#include "store/database/tables/systems.h"
#include "store/database/database_test.h"

#include <QThread>

#include <gmock/gmock.h>

#include <atomic>

namespace {

using database_testing::DatabaseTest;
using database_testing::RawConnection;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Turns a table's create statement into the text found in sqlite_master: "CREATE TABLE IF NOT
// EXISTS t" is looked up as "CREATE TABLE t". This allows an exact comparison with the stored
// schema.
QString storedForm(const char *create)
{
    // SQLite keeps the statement text without the IF NOT EXISTS clause.
    return QString::fromLatin1(create).replace(QStringLiteral("IF NOT EXISTS "), QString());
}

// Adds nothing to the base fixture and only gives these tests a suite name of their own.
class AppDatabaseTest : public DatabaseTest
{
};

TEST_F(AppDatabaseTest, OpensNothingUntilTheFirstStatementThenCreatesTheSchema)
{
    // Counts how often the path is asked for, which happens once per opening. It is atomic because
    // statements run on a worker thread, while the test reads it on its own.
    std::atomic<int> opened = 0;
    const QString path = m_path;
    m_database = std::make_unique<AppDatabase>([path, &opened] {
        ++opened;
        return path;
    });
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(QFile::exists(m_path));

    EXPECT_FALSE(run(db().settingsDao().getSetting()).has_value());
    EXPECT_FALSE(run(db().systemDao().getByBvs(QStringLiteral("X"))).has_value());
    // Two statements on different DAOs share one opening.
    EXPECT_EQ(opened, 1);

    RawConnection raw(m_path);
    // Rows of sqlite_master are numbered as objects are created, so this also pins the order of
    // creation.
    EXPECT_EQ(raw.texts("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              QStringList({"patients", "systems", "settings", "mmos"}));
    EXPECT_EQ(raw.texts("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              QStringList({storedForm(Patients::createStatement), storedForm(Systems::createStatement),
                           storedForm(Settings::createStatement), storedForm(Mmos::createStatement)}));
    // SQLite makes indexes of its own for key and unique columns and stores no SQL for them; the
    // null check leaves those out.
    EXPECT_EQ(raw.texts("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
              QStringList({"CREATE INDEX idx_patients_state ON patients(state)",
                           "CREATE INDEX idx_patients_bvs ON patients(bvs)",
                           "CREATE INDEX idx_patients_hidden ON patients(hidden)",
                           "CREATE INDEX idx_patients_name ON patients(lastname, firstname)",
                           "CREATE INDEX idx_mmos_patient ON mmos(patient_uuid)"}));
    EXPECT_EQ(raw.integer("PRAGMA user_version"), AppDatabase::schemaVersion);
    // WAL mode is recorded in the file, which is why another connection can see it.
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), QStringLiteral("wal"));
    // Opening creates the table but no default row, which is why the settings read above gave no
    // value.
    EXPECT_EQ(raw.integer("SELECT count(*) FROM settings"), 0);
}

TEST_F(AppDatabaseTest, ReopeningAFileOfThisVersionKeepsSchemaAndRowsAndEnforcesReferences)
{
    addSystem(QStringLiteral("ROENTGEN"));
    run(db().patientDao().insertPatient(order(QStringLiteral("o1"), QStringLiteral("ROENTGEN"))));
    QStringList schemaBefore;
    {
        RawConnection raw(m_path);
        schemaBefore = raw.texts("SELECT sql FROM sqlite_master ORDER BY rowid");
    }
    db().close();

    // A new object is needed, because a closed one fails its statements instead of opening the
    // file again.
    m_database = std::make_unique<AppDatabase>([path = m_path] { return path; });
    EXPECT_TRUE(run(db().patientDao().getByUuid(QStringLiteral("o1"))).has_value());
    // SQLite keeps foreign-key enforcement per connection and not in the file, so it has to be
    // switched on at every opening, not just when the schema is created.
    EXPECT_EQ(failureCode(db().patientDao().insertPatient(order(QStringLiteral("o2"), QStringLiteral("NONE")))),
              SQLITE_CONSTRAINT_FOREIGNKEY);

    RawConnection raw(m_path);
    EXPECT_EQ(raw.texts("SELECT sql FROM sqlite_master ORDER BY rowid"), schemaBefore);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), AppDatabase::schemaVersion);
}

TEST_F(AppDatabaseTest, AFileOfAnUnknownVersionFailsEveryStatement)
{
    for (const char *setVersion : {"PRAGMA user_version = 3", "PRAGMA user_version = 7"}) {
        SCOPED_TRACE(setVersion);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lumora4.db"));
        {
            RawConnection raw(path);
            ASSERT_EQ(raw.exec(setVersion), SQLITE_OK);
        }
        AppDatabase database([path] { return path; });
        // The second attempt shows that a failed opening is not taken for a finished one: the next
        // statement fails with the same message.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                run(database.settingsDao().getSetting());
                ADD_FAILURE() << "opening did not fail";
            } catch (const DatabaseError &error) {
                EXPECT_THAT(error.what(), HasSubstr("no strategy for schema updates"));
            }
        }
        database.close();
        RawConnection raw(path);
        // The version is checked before anything is created, so a refused file gains no tables and
        // keeps its own version number.
        EXPECT_EQ(raw.integer("SELECT count(*) FROM sqlite_master"), 0);
        EXPECT_NE(raw.integer("PRAGMA user_version"), AppDatabase::schemaVersion);
    }
}

TEST_F(AppDatabaseTest, AFileThatCannotBeOpenedFailsEveryStatement)
{
    // SQLite creates a missing file but not a missing folder, so the opening fails.
    const QString path = m_dir.filePath(QStringLiteral("missing-directory/lumora4.db"));
    AppDatabase database([path] { return path; });
    EXPECT_NE(failureCode(database.systemDao().getAll()), SQLITE_OK);
    EXPECT_NE(failureCode(database.settingsDao().getSetting()), SQLITE_OK);
}

TEST_F(AppDatabaseTest, AFileLockedByAnotherProgramOpensOnceItIsLetGo)
{
    // Held by pointer so that the lock can be dropped in the middle of the test.
    auto holder = std::make_unique<RawConnection>(m_path);
    // In the rollback journal's mode an exclusive lock keeps even readers out.
    ASSERT_EQ(holder->exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(failureCode(db().settingsDao().getSetting()), SQLITE_BUSY) << attempt;

    // Closing the connection rolls its open transaction back and frees the lock. The same
    // AppDatabase then opens normally, so the two busy failures before did not put it out of use.
    holder.reset();
    EXPECT_FALSE(run(db().settingsDao().getSetting()).has_value());
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), AppDatabase::schemaVersion);
    // An opening that succeeds late still has to build the whole schema. SQLite's automatic
    // indexes start with "sqlite_" and are not counted.
    EXPECT_EQ(raw.integer("SELECT count(*) FROM sqlite_master WHERE name LIKE 'idx_%'"), 5);
}

TEST_F(AppDatabaseTest, ANewFileWhoseSchemaWasCutShortIsCompletedAtTheNextOpening)
{
    // Tables and indexes were created, then the opening failed before the version was written.
    {
        RawConnection raw(m_path);
        for (const char *create :
             {Patients::createStatement, Systems::createStatement, Settings::createStatement, Mmos::createStatement})
            ASSERT_EQ(raw.exec(create), SQLITE_OK);
        // One of the five indexes exists and the version is still 0, so the opening has to accept
        // what is there and add the other four.
        ASSERT_EQ(raw.exec("CREATE INDEX idx_patients_state ON patients(state)"), SQLITE_OK);
    }
    EXPECT_FALSE(run(db().settingsDao().getSetting()).has_value());
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), AppDatabase::schemaVersion);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM sqlite_master WHERE name LIKE 'idx_%'"), 5);
}

TEST_F(AppDatabaseTest, AFileOfTheFirstVersionGainsTheServedTimeAndKeepsItsRows)
{
    // The first version's image table, as earlier versions of the program created it.
    {
        RawConnection raw(m_path);
        QString firstVersion = QString::fromLatin1(Mmos::createStatement);
        // The text must match the column in the create statement exactly, including the comma and
        // the blank after it. Otherwise nothing is replaced, and the test would start from a table
        // that already has the column.
        firstVersion.replace(QStringLiteral(R"("served_at" INTEGER NULL, )"), QString());
        for (const char *create : {Patients::createStatement, Systems::createStatement, Settings::createStatement})
            ASSERT_EQ(raw.exec(create), SQLITE_OK);
        ASSERT_EQ(raw.exec(firstVersion.toLatin1().constData()), SQLITE_OK);
        ASSERT_EQ(raw.exec("INSERT INTO systems (pk_uuid, bvs, name) VALUES ('s', 'ROENTGEN', 'Röntgen')"), SQLITE_OK);
        ASSERT_EQ(raw.exec("INSERT INTO patients (pk_uuid, state, bvs, patid, lastname, firstname) "
                           "VALUES ('o1', 'MMOEXPORT_READY', 'ROENTGEN', '4711', 'Muster', 'Anna')"),
                  SQLITE_OK);
        ASSERT_EQ(raw.exec("INSERT INTO mmos (pk_uuid, patient_uuid, file_path) VALUES ('m1', 'o1', '/x.png')"),
                  SQLITE_OK);
        // Marks the file as one of the first version, which makes the opening upgrade it instead
        // of treating it as new.
        ASSERT_EQ(raw.exec("PRAGMA user_version = 1"), SQLITE_OK);
    }

    // This first statement opens the file and so runs the upgrade; the row written before it must
    // still be found.
    const QList<Mmo> rows = run(db().mmoDao().getByPatient(QStringLiteral("o1")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().filePath, QStringLiteral("/x.png"));
    EXPECT_FALSE(rows.first().servedAt.has_value());
    // Writing and reading a time shows that the added column is usable and not merely present.
    // Whole seconds are used because the database keeps no fractions.
    run(db().mmoDao().markServed({QStringLiteral("m1")}, QDateTime::fromSecsSinceEpoch(1700000000)));
    EXPECT_EQ(run(db().mmoDao().getByPatient(QStringLiteral("o1"))).first().servedAt,
              QDateTime::fromSecsSinceEpoch(1700000000));
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), AppDatabase::schemaVersion);
}

TEST_F(AppDatabaseTest, ResumesTheCallerOnItsOwnThread)
{
    const QThread *caller = QThread::currentThread();
    const QThread *resumed = nullptr;
    // The pointers come in as parameters because a coroutine keeps its parameters in its own
    // frame, while captures stay in the lambda object.
    auto check = [](AppDatabase *database, const QThread **resumedOn) -> QCoro::Task<> {
        co_await database->systemDao().getAll();
        *resumedOn = QThread::currentThread();
    };
    run(check(&db(), &resumed));
    // The statement runs on the worker, but the code after the co_await has to continue where the
    // caller was, since Qt objects are tied to a thread.
    EXPECT_EQ(resumed, caller);
}

TEST_F(AppDatabaseTest, RunsStatementsOneAtATimeInArrivalOrder)
{
    addSystem(QStringLiteral("ROENTGEN"));
    run(db().patientDao().insertPatient(order(QStringLiteral("o1"), QStringLiteral("ROENTGEN"))));

    // Issued without waiting: each task is started at once and queued on the worker.
    std::vector<QCoro::Task<int>> updates;
    // Writes the texts "0" to "49" to the same order, so the stored text tells which update ran
    // last.
    for (int i = 0; i < 50; ++i)
        updates.push_back(db().patientDao().setError(QStringLiteral("o1"), QString::number(i)));
    // The read is queued behind the fifty updates. It gives "49" only if they all ran before it
    // and in order; a read that overtook the last one would see "48".
    auto last = db().patientDao().getByUuid(QStringLiteral("o1"));
    EXPECT_EQ(run(std::move(last))->errortext, QStringLiteral("49"));
    for (auto &update : updates)
        EXPECT_EQ(run(std::move(update)), 1);
}

TEST_F(AppDatabaseTest, CloseRunsQueuedStatementsAndFailsLaterOnes)
{
    addSystem(QStringLiteral("ROENTGEN"));
    // Started but not waited for, so the insert may still be queued when close is called.
    auto queued = db().patientDao().insertPatient(order(QStringLiteral("o1"), QStringLiteral("ROENTGEN")));
    db().close();
    // Close works through the queue before it ends, so the earlier insert succeeds, while the
    // statement sent afterwards fails and does not reopen the file.
    EXPECT_GT(run(std::move(queued)), 0);
    EXPECT_NE(failureCode(db().systemDao().getAll()), SQLITE_OK);

    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM patients"), 1);
}

TEST_F(AppDatabaseTest, EnforcesReferencesOfOrdersToSystems)
{
    addSystem(QStringLiteral("ROENTGEN"));
    auto &patients = db().patientDao();
    run(patients.insertPatient(order(QStringLiteral("o1"), QStringLiteral("ROENTGEN"))));

    // A new order and a changed one are both checked against the systems, so neither way leads to
    // an order without its system.
    EXPECT_EQ(failureCode(patients.insertPatient(order(QStringLiteral("o2"), QStringLiteral("UNKNOWN")))),
              SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_EQ(failureCode(patients.updateBvs(QStringLiteral("o1"), QStringLiteral("UNKNOWN"))),
              SQLITE_CONSTRAINT_FOREIGNKEY);
    // ON DELETE RESTRICT is reported as a trigger constraint, with the foreign-key text.
    EXPECT_THAT(failureText(db().systemDao().deleteByUuid(QStringLiteral("sys-ROENTGEN"))),
                HasSubstr("FOREIGN KEY constraint failed"));

    // With the last order gone nothing refers to the system any more, and the delete that was just
    // refused succeeds.
    EXPECT_EQ(run(patients.deleteByUuid(QStringLiteral("o1"))), 1);
    EXPECT_EQ(run(db().systemDao().deleteByUuid(QStringLiteral("sys-ROENTGEN"))), 1);
    EXPECT_TRUE(run(db().systemDao().getAll()).isEmpty());
}

TEST_F(AppDatabaseTest, BooleanColumnsAcceptOnlyZeroAndOne)
{
    // The system is also the row for the UPDATE below: an update that meets no row breaks no
    // constraint and would succeed.
    addSystem(QStringLiteral("ROENTGEN"));
    RawConnection raw(m_path);
    const char *const refused[] = {
        "INSERT INTO patients (pk_uuid, state, bvs, patid, lastname, firstname, hidden) "
        "VALUES ('a', 'DONE', 'ROENTGEN', '1', 'L', 'F', 2)",
        "INSERT INTO patients (pk_uuid, state, bvs, patid, lastname, firstname, pregnancy) "
        "VALUES ('b', 'DONE', 'ROENTGEN', '1', 'L', 'F', 2)",
        "UPDATE systems SET hidden = 2",
    };
    // Going past the DAOs shows that the table itself refuses the value 2. This connection reports
    // the general constraint code, not the extended ones seen through failureCode.
    for (const char *sql : refused)
        EXPECT_EQ(raw.exec(sql), SQLITE_CONSTRAINT) << sql;
    EXPECT_EQ(raw.exec("INSERT INTO patients (pk_uuid, state, bvs, patid, lastname, firstname, hidden, pregnancy) "
                       "VALUES ('c', 'DONE', 'ROENTGEN', '1', 'L', 'F', 1, 1)"),
              SQLITE_OK);
}

TEST_F(AppDatabaseTest, StoresDatesAsWholeSecondsAndReadsThemBackInLocalTime)
{
    addSystem(QStringLiteral("ROENTGEN"));
    // A date before 1970 gives a negative count of seconds: midnight on 1 March 1950 is -626054400
    // in UTC, shifted by the local offset. The column has to keep the sign.
    const QDateTime birthday(QDate(1950, 3, 1), QTime(0, 0), Qt::LocalTime);
    // The 987 milliseconds are there to be lost: 07:08:09.987 is stored and read back as 07:08:09.
    const QDateTime created = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 987), Qt::LocalTime);
    PartialPatient patient = order(QStringLiteral("o1"), QStringLiteral("ROENTGEN"));
    patient.birthday = birthday;
    patient.createdAt = created;
    run(db().patientDao().insertPatient(patient));

    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("SELECT birthday FROM patients"), birthday.toSecsSinceEpoch());
    EXPECT_LT(raw.integer("SELECT birthday FROM patients"), 0);
    EXPECT_EQ(raw.integer("SELECT created_at FROM patients"), created.toSecsSinceEpoch());

    const Patient stored = *run(db().patientDao().getByUuid(QStringLiteral("o1")));
    EXPECT_EQ(stored.birthday->timeSpec(), Qt::LocalTime);
    // Reading the value as UTC could change the day: midnight at an offset of one hour east is
    // 23:00 on 28 February in UTC.
    EXPECT_EQ(stored.birthday->date(), QDate(1950, 3, 1));
    EXPECT_EQ(stored.birthday->time(), QTime(0, 0));
    EXPECT_EQ(*stored.createdAt, created.addMSecs(-987));
}

} // namespace
