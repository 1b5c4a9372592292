/*
 * Runs the system DAO against a fresh SQLite file per test and checks what upserts, hiding,
 * lookups, deletion and the watch stream store, return or refuse. Calls that should succeed go
 * through run(), which hands back the task's result; calls that should fail go through
 * failureCode(), which hands back SQLite's result code. Rows come from a local builder where the
 * column values matter and from the fixture's addSystem() where only names and keys do.
 */
#include "store/database/daos/system_dao.h"

#include "store/database/database_test.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using database_testing::DatabaseTest;

// Leaves mmoinfexport and mmoexportOs unset, so a test can tell given columns from omitted ones.
// The bvs is fixed, so two calls with different keys give rows that clash on it.
PartialSystem sidexis(const QString &key)
{
    PartialSystem system;
    system.pkUuid = key;
    system.bvs = QStringLiteral("SIDEXIS");
    system.name = QStringLiteral("Sidexis");
    system.patdatimport = QStringLiteral("C:/sidexis/inbox.sdx");
    system.mmoexport = QStringLiteral("C:/sidexis/outbox.sdx");
    system.bvsInterface = QStringLiteral("SLIDA");
    system.hidden = false;
    return system;
}

// Sorting keeps the comparisons independent of the order in which the DAO returns its rows.
QStringList sortedNames(const QList<System> &systems)
{
    QStringList names;
    for (const System &system : systems)
        names.append(system.bvs);
    names.sort();
    return names;
}

class SystemDaoTest : public DatabaseTest
{
protected:
    SystemDao &dao() { return db().systemDao(); }
};

TEST_F(SystemDaoTest, UpsertInsertsAllGivenColumns)
{
    EXPECT_GT(run(dao().upsert(sidexis(QStringLiteral("k1")))), 0);
    const System expected{
        .pkUuid = QStringLiteral("k1"),
        .bvs = QStringLiteral("SIDEXIS"),
        .name = QStringLiteral("Sidexis"),
        .patdatimport = QStringLiteral("C:/sidexis/inbox.sdx"),
        .mmoinfexport = std::nullopt,
        .mmoexport = QStringLiteral("C:/sidexis/outbox.sdx"),
        .mmoexportOs = std::nullopt,
        .bvsInterface = QStringLiteral("SLIDA"),
        .hidden = false,
    };
    EXPECT_EQ(run(dao().getByBvs(QStringLiteral("SIDEXIS"))), expected);
}

TEST_F(SystemDaoTest, UpsertOfAnExistingKeyChangesOnlyTheGivenColumns)
{
    const qint64 rowId = run(dao().upsert(sidexis(QStringLiteral("k1"))));
    // Set by a separate statement, so that the next upsert, which leaves hidden unset, would
    // expose a reset to false.
    EXPECT_EQ(run(dao().setHidden(QStringLiteral("k1"), true)), 1);

    PartialSystem rediscovered;
    rediscovered.pkUuid = QStringLiteral("k1");
    rediscovered.bvs = QStringLiteral("SIDEXIS");
    rediscovered.name = QStringLiteral("Sidexis 4");
    // Assigning std::nullopt counts as giving the column: NULL must replace the stored outbox
    // path. patdatimport is never assigned and must keep its inbox path.
    rediscovered.mmoexport = std::nullopt;
    EXPECT_EQ(run(dao().upsert(rediscovered)), rowId);

    const System system = *run(dao().getByBvs(QStringLiteral("SIDEXIS")));
    EXPECT_EQ(system.name, QStringLiteral("Sidexis 4"));
    EXPECT_TRUE(system.hidden);
    EXPECT_EQ(system.patdatimport, QStringLiteral("C:/sidexis/inbox.sdx"));
    EXPECT_EQ(system.mmoexport, std::nullopt);
    EXPECT_EQ(run(dao().getAll()).size(), 1);
}

TEST_F(SystemDaoTest, UpsertRefusesANewKeyForAnExistingNameAndIncompleteRows)
{
    run(dao().upsert(sidexis(QStringLiteral("k1"))));
    // Only a conflict on the key turns an upsert into an update. Here the key k2 is new and the
    // bvs belongs to k1, so the statement must fail.
    EXPECT_EQ(failureCode(dao().upsert(sidexis(QStringLiteral("k2")))), SQLITE_CONSTRAINT_UNIQUE);

    // The rows without key or name also repeat the bvs of k1, yet NOT NULL is the expected code,
    // because SQLite checks it before uniqueness.
    const std::vector<std::pair<const char *, PartialSystem>> incomplete{
        {"no key", [] { auto s = sidexis({}); s.pkUuid = {}; return s; }()},
        {"no bvs", [] { auto s = sidexis(QStringLiteral("k3")); s.bvs = {}; return s; }()},
        {"no name", [] { auto s = sidexis(QStringLiteral("k3")); s.name = {}; return s; }()},
    };
    for (const auto &[name, system] : incomplete) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureCode(dao().upsert(system)), SQLITE_CONSTRAINT_NOTNULL);
    }
    EXPECT_EQ(run(dao().getAll()).size(), 1);
}

TEST_F(SystemDaoTest, FindsByExactNameAndFiltersHidden)
{
    addSystem(QStringLiteral("ALPHA"));
    addSystem(QStringLiteral("BETA"));
    addSystem(QStringLiteral("GAMMA"));
    // addSystem() builds each key as "sys-" plus the bvs. The result is the number of rows
    // changed, so an unknown key gives 0 and no error.
    EXPECT_EQ(run(dao().setHidden(QStringLiteral("sys-BETA"), true)), 1);
    EXPECT_EQ(run(dao().setHidden(QStringLiteral("missing"), true)), 0);

    EXPECT_EQ(sortedNames(run(dao().getAll())), QStringList({"ALPHA", "BETA", "GAMMA"}));
    EXPECT_EQ(sortedNames(run(dao().getActive())), QStringList({"ALPHA", "GAMMA"}));
    EXPECT_TRUE(run(dao().getByBvs(QStringLiteral("ALPHA"))).has_value());
    EXPECT_FALSE(run(dao().getByBvs(QStringLiteral("alpha"))).has_value());

    EXPECT_EQ(run(dao().setHidden(QStringLiteral("sys-BETA"), false)), 1);
    EXPECT_EQ(sortedNames(run(dao().getActive())), QStringList({"ALPHA", "BETA", "GAMMA"}));
    EXPECT_EQ(run(dao().deleteByUuid(QStringLiteral("sys-ALPHA"))), 1);
    EXPECT_EQ(run(dao().deleteByUuid(QStringLiteral("sys-ALPHA"))), 0);
    EXPECT_EQ(sortedNames(run(dao().getAll())), QStringList({"BETA", "GAMMA"}));
}

TEST_F(SystemDaoTest, WatchAllDeliversTheSystemsAtOnceAndAfterEveryChange)
{
    addSystem(QStringLiteral("ALPHA"));
    QObject context;
    // Must be declared before the subscription: the callback holds it by reference, and locals are
    // destroyed in reverse order.
    QList<QList<System>> lists;
    WatchSubscription stream = dao().watchAll(&context, [&lists](QList<System> list) { lists.append(list); });
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 1; }));
    EXPECT_EQ(sortedNames(lists.last()), QStringList({"ALPHA"}));

    run(dao().setHidden(QStringLiteral("sys-ALPHA"), true));
    // The waits look at the content of the newest list, not at the number of deliveries, so an
    // extra delivery does no harm. value(0) yields a default System if that list is empty.
    ASSERT_TRUE(waitUntil([&] { return !lists.isEmpty() && lists.last().value(0).hidden; }));

    addSystem(QStringLiteral("BETA"));
    ASSERT_TRUE(waitUntil([&] { return sortedNames(lists.last()) == QStringList({"ALPHA", "BETA"}); }));
}

} // namespace
