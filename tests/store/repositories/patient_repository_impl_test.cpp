/*
 * Checks the patient repository on a real database, from creating orders through changing their
 * state, error text, visibility and system to deleting them. Tests start from one minimal order
 * and read results back through the repository, or through a raw second connection where the table
 * itself is to be counted. The fixture stores the system ROENTGEN first, because an order must
 * name an existing one.
 */
#include "store/repositories/patient_repository_impl.h"

#include "store/database/database_test.h"

#include <QRegularExpression>

namespace {

using database_testing::DatabaseTest;
using database_testing::RawConnection;

class PatientRepositoryImplTest : public DatabaseTest
{
protected:
    PatientRepositoryImplTest() { addSystem(QStringLiteral("ROENTGEN")); }

    // Sets birthday explicitly to nothing and leaves the other optional fields at their defaults,
    // which the first test then checks in the stored row.
    static NewPatient minimal()
    {
        return NewPatient{.bvs = QStringLiteral("ROENTGEN"),
                          .patid = QStringLiteral("4711"),
                          .lastname = QStringLiteral("Muster"),
                          .firstname = QStringLiteral("Max"),
                          .birthday = std::nullopt};
    }

    PatientRepositoryImpl m_repository{&db().patientDao()};
};

TEST_F(PatientRepositoryImplTest, CreateStoresANewOrderUnderAFreshKey)
{
    // The second of slack tolerates a creation time stored without fractions: an order made at
    // 10:00:00.900 and stored as 10:00:00 would otherwise lie before the bound.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString key = run(m_repository.create(minimal()));
    const QDateTime after = QDateTime::currentDateTime();

    // Lower case and no braces; the third group must start with the version digit 4 and the fourth
    // with 8, 9, a or b, the variant.
    static const QRegularExpression uuidV4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuidV4.match(key).hasMatch()) << key.toStdString();
    EXPECT_NE(run(m_repository.create(minimal())), key);

    const Patient stored = run(m_repository.getByUuid(key)).value();
    EXPECT_EQ(stored.pkUuid, key);
    EXPECT_EQ(stored.state, QStringLiteral("PATDATIMPORT"));
    EXPECT_EQ(stored.bvs, QStringLiteral("ROENTGEN"));
    EXPECT_EQ(stored.patid, QStringLiteral("4711"));
    EXPECT_EQ(stored.lastname, QStringLiteral("Muster"));
    EXPECT_EQ(stored.firstname, QStringLiteral("Max"));
    EXPECT_FALSE(stored.pregnancy);
    EXPECT_FALSE(stored.hidden);
    EXPECT_EQ(stored.date, std::nullopt);
    EXPECT_EQ(stored.birthday, std::nullopt);
    // A new order has NULL here, unlike one whose state was updated, which has an empty text.
    EXPECT_EQ(stored.errortext, std::nullopt);
    EXPECT_EQ(stored.portrait, std::nullopt);
    ASSERT_TRUE(stored.createdAt.has_value());
    EXPECT_GE(*stored.createdAt, before);
    EXPECT_LE(*stored.createdAt, after);
}

TEST_F(PatientRepositoryImplTest, CreateStoresTheOptionalFields)
{
    NewPatient order = minimal();
    order.birthday = QDateTime(QDate(1950, 3, 1), QTime(0, 0));
    order.date = QDateTime(QDate(2024, 6, 1), QTime(0, 0));
    order.sex = QStringLiteral("M");
    order.doctor = QStringLiteral("Dr. Zahn");
    order.client = QStringLiteral("1");
    order.hinweis = QStringLiteral("bitte OPG");
    order.imagetype = QStringLiteral("OPG");
    order.makemmos = 1;
    order.portrait = QByteArray("jpeg");
    // Both flags are set to true because false is what an order gets without them, so a lost value
    // would go unnoticed.
    order.pregnancy = true;
    order.hidden = true;

    const Patient stored = run(m_repository.getByUuid(run(m_repository.create(order)))).value();
    EXPECT_EQ(stored.birthday, order.birthday);
    EXPECT_EQ(stored.date, order.date);
    EXPECT_EQ(stored.sex, order.sex);
    EXPECT_EQ(stored.doctor, order.doctor);
    EXPECT_EQ(stored.client, order.client);
    EXPECT_EQ(stored.hinweis, order.hinweis);
    EXPECT_EQ(stored.imagetype, order.imagetype);
    EXPECT_EQ(stored.makemmos, 1);
    EXPECT_EQ(stored.portrait, order.portrait);
    EXPECT_TRUE(stored.pregnancy);
    EXPECT_TRUE(stored.hidden);
}

TEST_F(PatientRepositoryImplTest, CreateForAnUnknownSystemFailsAndStoresNothing)
{
    NewPatient order = minimal();
    // Differs from the stored ROENTGEN only in case, so this also shows that the reference is
    // matched exactly.
    order.bvs = QStringLiteral("roentgen");
    EXPECT_EQ(failureCode(m_repository.create(order)), SQLITE_CONSTRAINT_FOREIGNKEY);
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM patients"), 0);
}

TEST_F(PatientRepositoryImplTest, StatesAreStoredAsTheirTexts)
{
    const QString key = run(m_repository.create(minimal()));
    for (PatientState state : allPatientStates) {
        SCOPED_TRACE(toSqlValue(state).toStdString());
        // Set anew in each round, so that every state change has an error text to clear.
        run(m_repository.setError(key, QStringLiteral("failed")));
        run(m_repository.updateState(key, state));
        const Patient stored = run(m_repository.getByUuid(key)).value();
        EXPECT_EQ(stored.state, toSqlValue(state));
        // The text must be empty, not NULL: std::nullopt would not compare equal to an empty
        // string.
        EXPECT_EQ(stored.errortext, QStringLiteral(""));
        const QList<Patient> found = run(m_repository.getByState(state));
        // One order wanders through the states, so each lookup must find exactly that one.
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.first().pkUuid, key);
    }
    // The order keeps the state of the last round, so this holds as long as allPatientStates does
    // not end with patdatimport.
    EXPECT_TRUE(run(m_repository.getByState(PatientState::patdatimport)).isEmpty());
}

TEST_F(PatientRepositoryImplTest, PassesTheOtherOperationsThrough)
{
    addSystem(QStringLiteral("OTHER"));
    const QString first = run(m_repository.create(minimal()));
    const QString second = run(m_repository.create(minimal()));
    const QString third = run(m_repository.create(minimal()));

    run(m_repository.setError(first, QStringLiteral("x")));
    // std::nullopt must overwrite the "x" with NULL rather than mean "leave unchanged".
    run(m_repository.setError(first, std::nullopt));
    run(m_repository.updateHidden(first));
    // The target system has to exist, hence the addSystem() above. The move also keeps this order
    // out of the deletion by system below.
    run(m_repository.updateBvs(first, QStringLiteral("OTHER")));
    const Patient changed = run(m_repository.getByUuid(first)).value();
    EXPECT_EQ(changed.errortext, std::nullopt);
    EXPECT_TRUE(changed.hidden);
    EXPECT_EQ(changed.bvs, QStringLiteral("OTHER"));

    run(m_repository.remove(second));
    // Removing an order that is already gone must not raise an error.
    run(m_repository.remove(second));
    EXPECT_FALSE(run(m_repository.getByUuid(second)).has_value());
    // Of three orders the first now belongs to OTHER and the second is removed, so only the third
    // is left to delete.
    EXPECT_EQ(run(m_repository.deleteByBvs(QStringLiteral("ROENTGEN"))), 1);
    EXPECT_FALSE(run(m_repository.getByUuid(third)).has_value());
    EXPECT_TRUE(run(m_repository.getByUuid(first)).has_value());
}

} // namespace
