/*
 * Checks the image repository on a real database: the keys it assigns, the paths it updates,
 * deletion by order and the error for an unknown order. The fixture stores a system and then an
 * order "o1" that refers to it, so each test can attach images at once.
 */
#include "store/repositories/mmo_repository_impl.h"

#include "store/database/database_test.h"

namespace {

using database_testing::DatabaseTest;

class MmoRepositoryImplTest : public DatabaseTest
{
protected:
    MmoRepositoryImplTest()
    {
        addSystem(QStringLiteral("ROENTGEN"));
        run(db().patientDao().insertPatient(order(QStringLiteral("o1"), QStringLiteral("ROENTGEN"))));
    }

    // Points into the base fixture's database, which is built before this member and destroyed
    // after it.
    MmoRepositoryImpl m_repository{&db().mmoDao()};
};

TEST_F(MmoRepositoryImplTest, CreateReplacesAnyGivenKeyByANewOne)
{
    PartialMmo mmo;
    mmo.pkUuid = QStringLiteral("caller-key");
    mmo.patientUuid = QStringLiteral("o1");
    mmo.ext = QStringLiteral("png");
    const QString first = run(m_repository.create(mmo));
    const QString second = run(m_repository.create(mmo));

    EXPECT_NE(first, QStringLiteral("caller-key"));
    EXPECT_NE(first, second);
    // 32 hexadecimal digits and 4 hyphens: a UUID without braces.
    EXPECT_EQ(first.size(), 36);
    QStringList stored;
    for (const Mmo &row : run(m_repository.getByPatient(QStringLiteral("o1")))) {
        stored.append(row.pkUuid);
        EXPECT_EQ(row.ext, QStringLiteral("png"));
    }
    // The keys are not known beforehand, so both lists are sorted before they are compared.
    stored.sort();
    QStringList expected{first, second};
    expected.sort();
    EXPECT_EQ(stored, expected);
}

TEST_F(MmoRepositoryImplTest, UpdatesPathsAndDeletesTheImagesOfAnOrder)
{
    PartialMmo mmo;
    mmo.patientUuid = QStringLiteral("o1");
    const QString key = run(m_repository.create(mmo));
    run(m_repository.updateImagePath(key, QStringLiteral("/images/x.jpg")));
    EXPECT_EQ(run(m_repository.getByPatient(QStringLiteral("o1"))).value(0).filePath,
              QStringLiteral("/images/x.jpg"));

    run(m_repository.deleteByPatient(QStringLiteral("o1")));
    EXPECT_TRUE(run(m_repository.getByPatient(QStringLiteral("o1"))).isEmpty());

    // No order has this key, so the foreign key must reject the image.
    PartialMmo orphan;
    orphan.patientUuid = QStringLiteral("missing");
    EXPECT_EQ(failureCode(m_repository.create(orphan)), SQLITE_CONSTRAINT_FOREIGNKEY);
}

} // namespace
