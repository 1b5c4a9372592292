/*
 * Takes one system through the repository's whole cycle on a real database: insert, update under
 * the same key, lookup, a refused duplicate and removal. The steps build on each other, so their
 * order matters.
 */
#include "store/repositories/system_repository_impl.h"

#include "store/database/database_test.h"

namespace {

using database_testing::DatabaseTest;

class SystemRepositoryImplTest : public DatabaseTest
{
protected:
    SystemRepositoryImpl m_repository{&db().systemDao()};
};

TEST_F(SystemRepositoryImplTest, UpsertsReadsAndDeletesSystems)
{
    PartialSystem vdds;
    vdds.pkUuid = QStringLiteral("k1");
    vdds.bvs = QStringLiteral("ROENTGEN");
    vdds.name = QStringLiteral("Röntgen");
    vdds.bvsInterface = QStringLiteral("VDDS");
    run(m_repository.upsert(vdds));
    // Hidden through the DAO, so the second upsert, which does not give this column, must leave it
    // true and getActive() must come back empty.
    EXPECT_EQ(run(db().systemDao().setHidden(QStringLiteral("k1"), true)), 1);

    vdds.name = QStringLiteral("Röntgen neu");
    run(m_repository.upsert(vdds));
    const System stored = run(m_repository.getByBvs(QStringLiteral("ROENTGEN"))).value();
    EXPECT_EQ(stored.name, QStringLiteral("Röntgen neu"));
    EXPECT_TRUE(stored.hidden);
    EXPECT_EQ(run(m_repository.getAll()).size(), 1);
    EXPECT_TRUE(run(m_repository.getActive()).isEmpty());
    EXPECT_FALSE(run(m_repository.getByBvs(QStringLiteral("Roentgen"))).has_value());

    // A new key with the bvs that k1 still holds: refused, not merged.
    vdds.pkUuid = QStringLiteral("k2");
    EXPECT_EQ(failureCode(m_repository.upsert(vdds)), SQLITE_CONSTRAINT_UNIQUE);

    run(m_repository.remove(QStringLiteral("k1")));
    // The repeated removal must pass without an error.
    run(m_repository.remove(QStringLiteral("k1")));
    EXPECT_TRUE(run(m_repository.getAll()).isEmpty());
}

} // namespace
