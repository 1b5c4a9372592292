/*
 * Checks orders in the patients table through PatientDao: inserts and their constraints, lookups
 * by key and state, updates, deletes that take the images along, and watch streams. The write
 * tests compare the returned row counts and then read the rows back through the DAO or a raw
 * connection. The watch tests collect what a stream delivers in a Deliveries object and wait for
 * the expected content, since lists arrive asynchronously and one change may be announced more
 * than once. Where nothing more may arrive, a second stream serves as witness that the change has
 * gone out.
 */
#include "store/database/daos/patient_dao.h"

#include "foundation/log/log_service.h"
#include "store/database/daos/mmo_dao.h"
#include "store/database/database_test.h"
#include "store/database/tables/patients.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using database_testing::DatabaseTest;
using database_testing::RawConnection;

const QString roentgen = QStringLiteral("ROENTGEN");

class PatientDaoTest : public DatabaseTest
{
protected:
    PatientDaoTest() { addSystem(roentgen); }

    PatientDao &dao() { return db().patientDao(); }

    // Without a creation time the row keeps what order() gives it, which is stored as NULL.
    // Returns the key it was given.
    QString insert(const QString &uuid, std::optional<QDateTime> createdAt = std::nullopt)
    {
        PartialPatient patient = order(uuid, roentgen);
        if (createdAt)
            patient.createdAt = *createdAt;
        run(dao().insertPatient(patient));
        return uuid;
    }

    // value() throws when the order is missing, so a lost row fails the test instead of being
    // compared as an empty one.
    Patient stored(const QString &uuid) { return run(dao().getByUuid(uuid)).value(); }
};

TEST_F(PatientDaoTest, InsertsEveryColumnAndReadsItBack)
{
    // The date and createdAt values differ by one second, so mixing up the two columns would show.
    // The portrait is given its length because it begins with a zero byte; without the 3 it would
    // be read as a C string and end up empty.
    const Patient expected{
        .pkUuid = QStringLiteral("4b0c9a58-2a43-4d4c-9a43-6f2e2a1b3c4d"),
        .state = QStringLiteral("MMOINFEXPORT"),
        .bvs = roentgen,
        .patid = QStringLiteral("4711"),
        .lastname = QStringLiteral("Müller"),
        .firstname = QStringLiteral("Jürgen"),
        .date = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)),
        .errortext = QStringLiteral("Fehler"),
        .birthday = QDateTime(QDate(1980, 7, 1), QTime(0, 0)),
        .hinweis = QStringLiteral("Hinweis"),
        .sex = QStringLiteral("W"),
        .pregnancy = true,
        .imagetype = QStringLiteral("OPG"),
        .hidden = true,
        .client = QStringLiteral("client"),
        .doctor = QStringLiteral("Dr. X"),
        .makemmos = 1,
        .createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)),
        .portrait = QByteArray("\x00\x01\xff", 3),
    };
    PartialPatient row;
    row.pkUuid = expected.pkUuid;
    row.state = expected.state;
    row.bvs = expected.bvs;
    row.patid = expected.patid;
    row.lastname = expected.lastname;
    row.firstname = expected.firstname;
    row.date = expected.date;
    row.errortext = expected.errortext;
    row.birthday = expected.birthday;
    row.hinweis = expected.hinweis;
    row.sex = expected.sex;
    row.pregnancy = expected.pregnancy;
    row.imagetype = expected.imagetype;
    row.hidden = expected.hidden;
    row.client = expected.client;
    row.doctor = expected.doctor;
    row.makemmos = expected.makemmos;
    row.createdAt = expected.createdAt;
    row.portrait = expected.portrait;

    EXPECT_GT(run(dao().insertPatient(row)), 0);
    EXPECT_EQ(stored(expected.pkUuid), expected);

    // The summary reading has every column but the portrait.
    Patient summary = expected;
    // The rest of the row must still match, so a column missing from the summary query would fail
    // the comparison.
    summary.portrait.reset();
    EXPECT_EQ(run(dao().getByStateWithoutPortrait(expected.state)), QList<Patient>{summary});
    EXPECT_TRUE(run(dao().getByStateWithoutPortrait(QStringLiteral("DONE"))).isEmpty());
}

TEST_F(PatientDaoTest, AbsentColumnsTakeTheirDefaultsAndEmptyTextsStayEmpty)
{
    PartialPatient row = order(QStringLiteral("o1"), roentgen);
    // Builds a text that is empty but not null, so it should be stored as '' and not as NULL.
    row.hinweis = QString(QLatin1String(""));
    row.portrait = QByteArray("");
    run(dao().insertPatient(row));

    const Patient patient = stored(QStringLiteral("o1"));
    EXPECT_FALSE(patient.pregnancy);
    EXPECT_FALSE(patient.hidden);
    EXPECT_EQ(patient.date, std::nullopt);
    EXPECT_EQ(patient.errortext, std::nullopt);
    EXPECT_EQ(patient.createdAt, std::nullopt);
    EXPECT_EQ(patient.makemmos, std::nullopt);
    // Both fields are optional, and an empty optional never equals a value. These checks therefore
    // fail if the empty text or the empty bytes come back as NULL.
    EXPECT_EQ(patient.hinweis, QStringLiteral(""));
    EXPECT_EQ(patient.portrait, QByteArray(""));
}

TEST_F(PatientDaoTest, RefusesAnInsertWithoutARequiredColumn)
{
    // Each case spoils one column of an otherwise complete row, so the failure can be put down to
    // that column. Assigning {} leaves the column out of the insert, while nullopt passes an
    // explicit NULL; both must be refused.
    const std::vector<std::pair<const char *, std::function<void(PartialPatient &)>>> cases{
        {"pk_uuid", [](PartialPatient &p) { p.pkUuid = {}; }},
        {"state", [](PartialPatient &p) { p.state = {}; }},
        {"bvs", [](PartialPatient &p) { p.bvs = {}; }},
        {"patid", [](PartialPatient &p) { p.patid = {}; }},
        {"lastname", [](PartialPatient &p) { p.lastname = {}; }},
        {"firstname", [](PartialPatient &p) { p.firstname = {}; }},
        {"firstname given as NULL", [](PartialPatient &p) { p.firstname = std::nullopt; }},
    };
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        PartialPatient row = order(QStringLiteral("o1"), roentgen);
        change(row);
        EXPECT_EQ(failureCode(dao().insertPatient(row)), SQLITE_CONSTRAINT_NOTNULL);
    }
    // The cases can share the key "o1" because none of them may leave a row behind.
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM patients"), 0);
}

TEST_F(PatientDaoTest, RefusesADuplicateKey)
{
    insert(QStringLiteral("o1"));
    // This is the extended SQLite code for a primary key clash, which differs from the one for
    // another unique column.
    EXPECT_EQ(failureCode(dao().insertPatient(order(QStringLiteral("o1"), roentgen))),
              SQLITE_CONSTRAINT_PRIMARYKEY);
}

TEST_F(PatientDaoTest, FindsOrdersByExactStateText)
{
    insert(QStringLiteral("o1"));
    insert(QStringLiteral("o2"));
    insert(QStringLiteral("o3"));
    run(dao().updateState(QStringLiteral("o2"), QStringLiteral("DONE")));

    // Sorts the keys, so the test doesn't depend on the order in which the query returns rows.
    auto keys = [this](const QString &state) {
        QStringList result;
        for (const Patient &patient : run(dao().getByState(state)))
            result.append(patient.pkUuid);
        result.sort();
        return result;
    };
    EXPECT_EQ(keys(QStringLiteral("PATDATIMPORT")), QStringList({"o1", "o3"}));
    QStringList onlyKeys = run(dao().getKeysByState(QStringLiteral("PATDATIMPORT")));
    onlyKeys.sort();
    EXPECT_EQ(onlyKeys, QStringList({"o1", "o3"}));
    // State texts are compared with case, so "done" doesn't find the order in state "DONE". The
    // key lookup with "O1" below follows the same rule.
    EXPECT_TRUE(run(dao().getKeysByState(QStringLiteral("done"))).isEmpty());
    EXPECT_EQ(keys(QStringLiteral("DONE")), QStringList({"o2"}));
    EXPECT_EQ(keys(QStringLiteral("done")), QStringList());
    EXPECT_FALSE(run(dao().getByUuid(QStringLiteral("O1"))).has_value());
}

TEST_F(PatientDaoTest, UpdateStateClearsTheErrorTextToEmpty)
{
    insert(QStringLiteral("o1"));
    EXPECT_EQ(run(dao().setError(QStringLiteral("o1"), QStringLiteral("[STAGE1_TIMEOUT] late"))), 1);
    EXPECT_EQ(stored(QStringLiteral("o1")).errortext, QStringLiteral("[STAGE1_TIMEOUT] late"));

    // Changing the state also overwrites the old error text, with an empty text and not with NULL.
    // Code that looks for an error must therefore treat both as none.
    EXPECT_EQ(run(dao().updateState(QStringLiteral("o1"), QStringLiteral("MMOINFEXPORT"))), 1);
    const Patient patient = stored(QStringLiteral("o1"));
    EXPECT_EQ(patient.state, QStringLiteral("MMOINFEXPORT"));
    // ASSERT ends the test here if there is no value, since the next line dereferences the
    // optional.
    ASSERT_TRUE(patient.errortext.has_value());
    EXPECT_EQ(*patient.errortext, QStringLiteral(""));
}

TEST_F(PatientDaoTest, SetErrorChangesOnlyTheErrorText)
{
    insert(QStringLiteral("o1"));
    run(dao().setError(QStringLiteral("o1"), QStringLiteral("boom")));
    // Taken after the first setError, so the row differs from the final one in the error text
    // alone. Comparing whole rows then shows that clearing the text touches no other column.
    Patient expected = stored(QStringLiteral("o1"));

    EXPECT_EQ(run(dao().setError(QStringLiteral("o1"), std::nullopt)), 1);
    expected.errortext = std::nullopt;
    EXPECT_EQ(stored(QStringLiteral("o1")), expected);
}

TEST_F(PatientDaoTest, WritesToAMissingOrderChangeNothing)
{
    insert(QStringLiteral("o1"));
    const Patient before = stored(QStringLiteral("o1"));
    const QString missing = QStringLiteral("missing");
    EXPECT_EQ(run(dao().updateState(missing, QStringLiteral("DONE"))), 0);
    EXPECT_EQ(run(dao().setError(missing, QStringLiteral("x"))), 0);
    EXPECT_EQ(run(dao().updateHidden(missing)), 0);
    EXPECT_EQ(run(dao().updateBvs(missing, roentgen)), 0);
    EXPECT_EQ(run(dao().deleteByUuid(missing)), 0);
    // The stored order has the system "ROENTGEN". The lower-case name must not match it, or "o1"
    // would be deleted.
    EXPECT_EQ(run(dao().deleteByBvs(QStringLiteral("roentgen"))), 0);
    EXPECT_EQ(stored(QStringLiteral("o1")), before);
}

TEST_F(PatientDaoTest, UpdatesHiddenFlagAndSystem)
{
    addSystem(QStringLiteral("OTHER"));
    insert(QStringLiteral("o1"));
    // The call takes only a key and sets the flag to true; it has no argument for showing an order
    // again.
    EXPECT_EQ(run(dao().updateHidden(QStringLiteral("o1"))), 1);
    EXPECT_EQ(run(dao().updateBvs(QStringLiteral("o1"), QStringLiteral("OTHER"))), 1);
    const Patient patient = stored(QStringLiteral("o1"));
    EXPECT_TRUE(patient.hidden);
    EXPECT_EQ(patient.bvs, QStringLiteral("OTHER"));
}

TEST_F(PatientDaoTest, DeletingOrdersCountsOnlyOrdersAndTakesTheirImages)
{
    addSystem(QStringLiteral("OTHER"));
    for (const char *key : {"a", "b", "c", "d"})
        insert(QString::fromLatin1(key));
    run(dao().insertPatient(order(QStringLiteral("keep"), QStringLiteral("OTHER"))));
    int imageNumber = 0;
    // The images get the keys "m1" to "m6": two each for "a" and "b", one each for "d" and "keep",
    // none for "c". This covers orders with several images, with one and with none.
    for (const char *key : {"a", "a", "b", "b", "d", "keep"}) {
        PartialMmo mmo;
        mmo.pkUuid = QStringLiteral("m%1").arg(++imageNumber);
        mmo.patientUuid = QString::fromLatin1(key);
        run(db().mmoDao().insertMmo(mmo));
    }

    // The result counts orders only: 1 here although an image goes too, and 3 for "a", "b" and "c"
    // below although four images go with them.
    EXPECT_EQ(run(dao().deleteByUuid(QStringLiteral("d"))), 1);
    EXPECT_TRUE(run(db().mmoDao().getByPatient(QStringLiteral("d"))).isEmpty());
    EXPECT_EQ(run(dao().deleteByBvs(roentgen)), 3);

    RawConnection raw(m_path);
    EXPECT_EQ(raw.texts("SELECT pk_uuid FROM patients"), QStringList({"keep"}));
    EXPECT_EQ(raw.texts("SELECT patient_uuid FROM mmos"), QStringList({"keep"}));
}

TEST_F(PatientDaoTest, DeletingByStateOrAgeTakesThoseOrdersAndTheirImagesInOneStatementEach)
{
    const QDateTime cutoff = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The flags state what each delete should match: done means the state is exactly "DONE", old
    // means created at or before the cutoff. An order may be both.
    const struct
    {
        const char *key;
        const char *state;
        std::optional<qint64> ageAtCutoff; // seconds before the cutoff; none: no creation time
        bool done;
        bool old;
    } orders[] = {
        {"done-new", "DONE", -10, true, false},
        {"done-old", "DONE", 50, true, true},
        {"ready-at-cutoff", "MMOEXPORT_READY", 0, false, true},
        {"ready-a-second-late", "MMOEXPORT_READY", -1, false, false},
        {"ready-no-time", "MMOEXPORT_READY", std::nullopt, false, false},
        {"done-no-time", "DONE", std::nullopt, true, false},
        {"lower-case-done", "done", 100, false, true},
    };
    QStringList doneImages;
    QStringList oldImages;
    for (const auto &o : orders) {
        const QString key = QString::fromLatin1(o.key);
        PartialPatient patient = order(key, roentgen);
        patient.state = QString::fromLatin1(o.state);
        // A positive age puts the creation time before the cutoff: 50 gives cutoff minus 50
        // seconds, -10 gives 10 seconds after it. Age 0 tests that the cutoff itself is included,
        // and an order without a time must never count as old.
        if (o.ageAtCutoff)
            patient.createdAt = cutoff.addSecs(-*o.ageAtCutoff);
        else
            patient.createdAt = std::nullopt;
        run(dao().insertPatient(patient));
        for (int i = 1; i <= 2; ++i) {
            PartialMmo mmo;
            mmo.pkUuid = key + QStringLiteral("-img-") + QString::number(i);
            mmo.patientUuid = key;
            run(db().mmoDao().insertMmo(mmo));
            if (o.done)
                doneImages << *mmo.pkUuid.value();
            // "done-old" matches both rules, but the delete by state runs first and removes it.
            // Its images are therefore not expected in the later query by age.
            if (o.old && !o.done)
                oldImages << *mmo.pkUuid.value();
        }
    }
    auto keys = [](const QList<Mmo> &rows) {
        QStringList found;
        for (const Mmo &row : rows)
            found << row.pkUuid;
        found.sort();
        return found;
    };
    doneImages.sort();
    oldImages.sort();

    // The images are queried before the delete, because afterwards their rows are gone. The query
    // must select the same orders as the delete that follows: "done-new", "done-old" and
    // "done-no-time", with six images.
    EXPECT_EQ(keys(run(db().mmoDao().getByPatientState(QStringLiteral("DONE")))), doneImages);
    EXPECT_EQ(run(dao().deleteByState(QStringLiteral("DONE"))), 3);
    // "ready-at-cutoff" and "lower-case-done" are left to match, with two images each. The delete
    // below therefore returns 2.
    EXPECT_EQ(keys(run(db().mmoDao().getByPatientCreatedUntil(cutoff))), oldImages);
    EXPECT_EQ(run(dao().deleteCreatedUntil(cutoff)), 2);

    RawConnection raw(m_path);
    // What remains is the order created one second after the cutoff and the one with no creation
    // time, each still with both images.
    EXPECT_EQ(raw.texts("SELECT pk_uuid FROM patients ORDER BY pk_uuid"),
              QStringList({"ready-a-second-late", "ready-no-time"}));
    EXPECT_EQ(raw.texts("SELECT pk_uuid FROM mmos ORDER BY pk_uuid"),
              QStringList({"ready-a-second-late-img-1", "ready-a-second-late-img-2", "ready-no-time-img-1",
                           "ready-no-time-img-2"}));
}

/// What a watch stream delivered so far.
struct Deliveries
{
    QList<QList<Patient>> lists;
    QList<std::string> errors;

    // Each delivery is a complete list, so the last one shows the current state. The result is
    // empty both before the first delivery and after a delivery without orders, so a test must
    // check lists to tell these apart.
    QStringList lastKeys() const
    {
        QStringList keys;
        if (!lists.isEmpty()) {
            for (const Patient &patient : lists.last())
                keys.append(patient.pkUuid);
        }
        return keys;
    }
};

// The streams keep a plain pointer to the target, so it must outlive every stream that writes to
// it. The tests declare it before the subscription.
void record(Deliveries *into, QList<Patient> list)
{
    into->lists.append(std::move(list));
}

void recordError(Deliveries *into, std::exception_ptr failure)
{
    try {
        // An exception_ptr can't be inspected directly; throwing it again is the way to reach its
        // message.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        into->errors.append(error.what());
    }
}

class PatientWatchTest : public PatientDaoTest
{
protected:
    // Without a context of its own the stream is tied to the fixture's m_context. A test passes
    // another object when it wants to destroy the context midway.
    WatchSubscription watchVisible(Deliveries *into, QObject *context = nullptr)
    {
        return dao().watchAll(context ? context : &m_context, [into](QList<Patient> list) { record(into, list); },
                              [into](std::exception_ptr failure) { recordError(into, failure); });
    }
    WatchSubscription watchEverything(Deliveries *into)
    {
        return dao().watchAllIncludingHidden(&m_context, [into](QList<Patient> list) { record(into, list); },
                                             [into](std::exception_ptr failure) { recordError(into, failure); });
    }

    // Streams end when their context is destroyed. As a member of the derived fixture, this object
    // goes before the DatabaseTest base is torn down.
    QObject m_context;
};

TEST_F(PatientWatchTest, DeliversTheOrdersAtOnceAndAfterEveryChangeNewestFirst)
{
    const QDateTime base(QDate(2024, 3, 1), QTime(10, 0));
    // The insert order differs from the expected delivery order, so the lists must really be
    // sorted: newest first, orders without a creation time last.
    insert(QStringLiteral("old"), base);
    insert(QStringLiteral("undated"));
    insert(QStringLiteral("new"), base.addSecs(60));

    Deliveries visible;
    Deliveries everything;
    WatchSubscription visibleStream = watchVisible(&visible);
    WatchSubscription everythingStream = watchEverything(&everything);
    ASSERT_TRUE(waitUntil([&] { return !visible.lists.isEmpty() && !everything.lists.isEmpty(); }));
    EXPECT_EQ(visible.lastKeys(), QStringList({"new", "old", "undated"}));
    EXPECT_EQ(everything.lastKeys(), QStringList({"new", "old", "undated"}));

    run(dao().updateHidden(QStringLiteral("new")));
    // Waits for the content and not for a number of deliveries, because an earlier change may
    // still bring another list.
    ASSERT_TRUE(waitUntil([&] { return visible.lastKeys() == QStringList({"old", "undated"}); }));
    // The wait above made sure that a list exists, and "new" is its first entry, so last().first()
    // is valid here.
    ASSERT_TRUE(waitUntil([&] { return everything.lists.last().first().hidden; }));
    EXPECT_EQ(everything.lastKeys(), QStringList({"new", "old", "undated"}));

    insert(QStringLiteral("newest"), base.addSecs(120));
    // The hidden "new" must stay out of this stream after later changes too, while the other
    // stream still delivers it.
    ASSERT_TRUE(waitUntil([&] { return visible.lastKeys() == QStringList({"newest", "old", "undated"}); }));
    ASSERT_TRUE(waitUntil(
        [&] { return everything.lastKeys() == QStringList({"newest", "new", "old", "undated"}); }));
    EXPECT_TRUE(visible.errors.isEmpty());
    EXPECT_TRUE(everything.errors.isEmpty());
}

TEST_F(PatientWatchTest, StopsDeliveringWhenCancelledOrWhenItsContextIsGone)
{
    insert(QStringLiteral("o1"));
    Deliveries cancelled;
    Deliveries orphaned;
    Deliveries witness;
    auto context = std::make_unique<QObject>();
    WatchSubscription cancelledStream = watchVisible(&cancelled);
    WatchSubscription orphanedStream = watchVisible(&orphaned, context.get());
    ASSERT_TRUE(waitUntil([&] { return !cancelled.lists.isEmpty() && !orphaned.lists.isEmpty(); }));

    // The insert before the streams began may still be announced to them before this point.
    const qsizetype cancelledBefore = cancelled.lists.size();
    const qsizetype orphanedBefore = orphaned.lists.size();
    // One stream is ended by its subscription, the other by destroying its context. Both must
    // report inactive at once, without waiting for another delivery.
    cancelledStream.cancel();
    context.reset();
    EXPECT_FALSE(cancelledStream.isActive());
    EXPECT_FALSE(orphanedStream.isActive());

    // A stream still subscribed shows when the change has been announced to everyone.
    WatchSubscription witnessStream = watchVisible(&witness);
    // Waiting for the first list makes the insert below a change that the witness sees as a second
    // order.
    ASSERT_TRUE(waitUntil([&] { return !witness.lists.isEmpty(); }));
    insert(QStringLiteral("o2"));
    ASSERT_TRUE(waitUntil([&] { return witness.lastKeys().size() == 2; }));
    // Nothing ran between taking these sizes and ending the streams, so a larger number would mean
    // a delivery after the end.
    EXPECT_EQ(cancelled.lists.size(), cancelledBefore);
    EXPECT_EQ(orphaned.lists.size(), orphanedBefore);
}

TEST_F(PatientWatchTest, CancellingFromInsideTheCallbackEndsTheStream)
{
    insert(QStringLiteral("o1"));
    Deliveries witness;
    int calls = 0;
    // Declared before it is assigned, so the callback can capture it by reference and cancel the
    // stream that is calling it.
    WatchSubscription stream;
    stream = dao().watchAll(&m_context, [&calls, &stream](QList<Patient>) {
        ++calls;
        stream.cancel();
    });
    WatchSubscription witnessStream = watchVisible(&witness);
    ASSERT_TRUE(waitUntil([&] { return calls == 1 && !witness.lists.isEmpty(); }));
    insert(QStringLiteral("o2"));
    // Once the witness has both orders, the change has been announced, and a stream that was still
    // open would have raised calls to 2.
    ASSERT_TRUE(waitUntil([&] { return witness.lastKeys().size() == 2; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(PatientWatchTest, ASubscriberThatThrowsIsLoggedAndTheOthersAreStillServed)
{
    QStringList console;
    LogService::resetForTesting();
    // The writer refers to the local list, so it must not be called once this test has ended.
    LogService::setConsoleWriterForTesting([&console](const QString &line) { console.append(line); });
    ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());

    insert(QStringLiteral("o1"));
    int thrown = 0;
    WatchSubscription failing = dao().watchAll(&m_context, [&thrown](QList<Patient>) {
        ++thrown;
        throw std::runtime_error("subscriber broke");
    });
    Deliveries witness;
    WatchSubscription witnessStream = watchVisible(&witness);
    ASSERT_TRUE(waitUntil([&] { return thrown >= 1 && !witness.lists.isEmpty(); }));

    // Counted from here: the insert made before the streams began may be announced to them too.
    const int before = thrown;
    insert(QStringLiteral("o2"));
    // The second throw shows that the first one did not end the failing stream. The witness shows
    // that the exception did not keep the list from other subscribers.
    ASSERT_TRUE(waitUntil([&] { return thrown > before && witness.lastKeys().size() == 2; }));
    EXPECT_TRUE(failing.isActive());
    // Each throw must be logged exactly once with its message, so both counts equal the number of
    // throws, however many deliveries there were.
    EXPECT_EQ(console.filter(QStringLiteral("Watch stream of patients: subscriber failed")).size(), thrown);
    EXPECT_EQ(console.filter(QStringLiteral("subscriber broke")).size(), thrown);
    LogService::resetForTesting();
}

TEST_F(PatientWatchTest, AFailingQueryReachesTheSubscriberAndTheStreamStaysOpen)
{
    insert(QStringLiteral("o1"));
    RawConnection raw(m_path);
    ASSERT_EQ(raw.exec("PRAGMA foreign_keys = OFF; DROP TABLE mmos; DROP TABLE patients;"), SQLITE_OK);

    Deliveries deliveries;
    WatchSubscription stream = watchVisible(&deliveries);
    ASSERT_TRUE(waitUntil([&] { return !deliveries.errors.isEmpty(); }));
    EXPECT_THAT(deliveries.errors.first(), ::testing::HasSubstr("no such table: patients"));
    EXPECT_TRUE(deliveries.lists.isEmpty());

    // Only the patients table is needed again, as the watched query failed for lack of it. It
    // starts out empty, so the next list holds "o2" and no longer "o1".
    ASSERT_EQ(raw.exec(Patients::createStatement), SQLITE_OK);
    insert(QStringLiteral("o2"));
    // The same subscription delivers again without being renewed, so an error is a report and not
    // the end of the stream.
    ASSERT_TRUE(waitUntil([&] { return deliveries.lastKeys() == QStringList({"o2"}); }));
}

} // namespace
