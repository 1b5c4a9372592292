/*
 * Checks how image rows are stored, found, changed and removed through MmoDao, on the database
 * that DatabaseTest provides. Two orders exist before each test body runs, because an image row
 * must name a stored order. Most results are read back through the DAO itself; the last test
 * counts rows over a raw connection, so that an order left behind by a refused image would show
 * up.
 */
#include "store/database/daos/mmo_dao.h"

#include "store/database/database_test.h"

namespace {

using database_testing::DatabaseTest;

class MmoDaoTest : public DatabaseTest
{
protected:
    MmoDaoTest()
    {
        addSystem(QStringLiteral("ROENTGEN"));
        for (const char *key : {"o1", "o2"})
            run(db().patientDao().insertPatient(order(QString::fromLatin1(key), QStringLiteral("ROENTGEN"))));
    }

    MmoDao &dao() { return db().mmoDao(); }

    // Fills just the two columns an insert is refused without. The other fields stay absent until
    // a test sets them.
    static PartialMmo image(const QString &key, const QString &order)
    {
        PartialMmo mmo;
        mmo.pkUuid = key;
        mmo.patientUuid = order;
        return mmo;
    }
};

TEST_F(MmoDaoTest, InsertsEveryColumnAndReadsItBack)
{
    const Mmo expected{
        .pkUuid = QStringLiteral("m1"),
        .patientUuid = QStringLiteral("o1"),
        .mmoid = QStringLiteral("IMG-7"),
        .datum = QDateTime(QDate(2024, 2, 3), QTime(0, 0)),
        .zeit = QStringLiteral("10:11:12"),
        .type = QStringLiteral("OPG"),
        .comment = QStringLiteral("Kommentar"),
        .teeth = QStringLiteral("11 12"),
        .ext = QStringLiteral("jpg"),
        .typenr = 3,
        .filePath = std::nullopt,
        .xraycomment = QStringLiteral("ok"),
        .xrayms = 12.5,
        .xraycurrent = 7.0,
        .xrayvoltage = 66.0,
    };
    // Copies each field except filePath, so the row read back must have a null path, as expected
    // says.
    PartialMmo row = image(expected.pkUuid, expected.patientUuid);
    row.mmoid = expected.mmoid;
    row.datum = expected.datum;
    row.zeit = expected.zeit;
    row.type = expected.type;
    row.comment = expected.comment;
    row.teeth = expected.teeth;
    row.ext = expected.ext;
    row.typenr = expected.typenr;
    row.xraycomment = expected.xraycomment;
    row.xrayms = expected.xrayms;
    row.xraycurrent = expected.xraycurrent;
    row.xrayvoltage = expected.xrayvoltage;
    EXPECT_GT(run(dao().insertMmo(row)), 0);
    // Comparing whole lists also shows that exactly one row was stored for the order.
    EXPECT_EQ(run(dao().getByPatient(QStringLiteral("o1"))), QList<Mmo>({expected}));
}

TEST_F(MmoDaoTest, RefusesImagesWithoutKeyOrOfAnUnknownOrder)
{
    PartialMmo noKey = image(QStringLiteral("m1"), QStringLiteral("o1"));
    // Assigning {} makes the field absent. SQLite accepts NULL in a text primary key unless the
    // column is declared NOT NULL, so this result depends on that declaration.
    noKey.pkUuid = {};
    PartialMmo noOrder = image(QStringLiteral("m1"), QStringLiteral("o1"));
    noOrder.patientUuid = {};
    EXPECT_EQ(failureCode(dao().insertMmo(noKey)), SQLITE_CONSTRAINT_NOTNULL);
    EXPECT_EQ(failureCode(dao().insertMmo(noOrder)), SQLITE_CONSTRAINT_NOTNULL);
    // SQLite checks foreign keys only on connections where enforcement is switched on, so this
    // also covers the connection setup.
    EXPECT_EQ(failureCode(dao().insertMmo(image(QStringLiteral("m1"), QStringLiteral("unknown")))),
              SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_TRUE(run(dao().getByPatient(QStringLiteral("o1"))).isEmpty());
}

TEST_F(MmoDaoTest, SetsAndClearsTheImagePathAndDeletesByOrder)
{
    for (const char *key : {"a", "b"})
        run(dao().insertMmo(image(QString::fromLatin1(key), QStringLiteral("o1"))));
    run(dao().insertMmo(image(QStringLiteral("c"), QStringLiteral("o2"))));

    // The result is the number of rows changed: 1 for a stored key, 0 for an unknown one, which is
    // not an error.
    EXPECT_EQ(run(dao().updateImagePath(QStringLiteral("a"), QStringLiteral("/images/a.jpg"))), 1);
    EXPECT_EQ(run(dao().updateImagePath(QStringLiteral("missing"), QStringLiteral("/x"))), 0);
    // The marker text keeps a missing row apart from a row whose path is null. Without it, the
    // nullopt checks below would also pass if the image had vanished.
    auto pathOf = [this](const QString &key) {
        for (const Mmo &mmo : run(dao().getByPatient(QStringLiteral("o1"))))
            if (mmo.pkUuid == key)
                return mmo.filePath;
        return std::optional<QString>(QStringLiteral("<no row>"));
    };
    EXPECT_EQ(pathOf(QStringLiteral("a")), QStringLiteral("/images/a.jpg"));
    EXPECT_EQ(pathOf(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(run(dao().updateImagePath(QStringLiteral("a"), std::nullopt)), 1);
    EXPECT_EQ(pathOf(QStringLiteral("a")), std::nullopt);

    // Images "a" and "b" belong to "o1", so two rows go. A repeated delete finds none and returns
    // 0, and "c" of "o2" stays.
    EXPECT_EQ(run(dao().deleteByPatient(QStringLiteral("o1"))), 2);
    EXPECT_EQ(run(dao().deleteByPatient(QStringLiteral("o1"))), 0);
    EXPECT_TRUE(run(dao().getByPatient(QStringLiteral("o1"))).isEmpty());
    EXPECT_EQ(run(dao().getByPatient(QStringLiteral("o2"))).size(), 1);
}

} // namespace

namespace {

// insertMmoOnce returns nullopt when it stores the image, or the order key of the image already
// stored under the same key. The image and its new order are kept together or not at all.
TEST_F(MmoDaoTest, InsertsAnImageOnceWithItsNewOrderOrNeitherOfThem)
{
    struct Case
    {
        const char *name;
        QString imageKey;
        QString orderKey;
        bool withNewOrder;
        std::optional<QString> expectedEarlier;
        int expectedFailure;
        qint64 expectedImages;
        qint64 expectedOrders;
    };
    // Each case runs on what the cases before it stored ("m1" of "o1" to begin with).
    run(dao().insertMmo(image(QStringLiteral("m1"), QStringLiteral("o1"))));
    // The counts are running totals, starting from one image and two orders. "m2" makes it 2 and
    // 2, "m3" with "o3" makes it 3 and 3. The repeated "m3" and the known "m1" add nothing, so
    // "o4" is not stored either.
    const Case cases[] = {
        {"image of an existing order", QStringLiteral("m2"), QStringLiteral("o2"), false, std::nullopt, SQLITE_OK, 2, 2},
        {"image with its new order", QStringLiteral("m3"), QStringLiteral("o3"), true, std::nullopt, SQLITE_OK, 3, 3},
        {"the same image again", QStringLiteral("m3"), QStringLiteral("o3"), true, QStringLiteral("o3"), SQLITE_OK, 3,
         3},
        {"a known image under another new order", QStringLiteral("m1"), QStringLiteral("o4"), true,
         QStringLiteral("o1"), SQLITE_OK, 3, 3},
        {"new order whose image is refused", QStringLiteral("m5"), QStringLiteral("o5"), true, std::nullopt,
         SQLITE_CONSTRAINT_FOREIGNKEY, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PartialMmo row = image(c.imageKey, c.orderKey);
        std::optional<PartialPatient> newOrder;
        if (c.withNewOrder)
            newOrder = order(c.orderKey, QStringLiteral("ROENTGEN"));
        if (c.expectedFailure != SQLITE_OK) {
            // The image names an order that does not exist; the new order is stored first.
            row.patientUuid = QStringLiteral("unknown");
            // Order "o5" is valid by itself, so the order count stays at 3 only if its insert is
            // undone when the image fails.
            EXPECT_EQ(failureCode(dao().insertMmoOnce(row, newOrder)), c.expectedFailure);
        } else {
            EXPECT_EQ(run(dao().insertMmoOnce(row, newOrder)), c.expectedEarlier);
        }
        database_testing::RawConnection raw(m_path);
        EXPECT_EQ(raw.integer("SELECT count(*) FROM mmos"), c.expectedImages);
        EXPECT_EQ(raw.integer("SELECT count(*) FROM patients"), c.expectedOrders);
    }
}

} // namespace
