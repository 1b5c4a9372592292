/*
 * Checks the list model behind the order view: what it shows after each delivery, filter or
 * search, and which signals it sends to get there. Orders go in through setOrders() and come back
 * as displayed rows or, through the roles of an index, as an OrderCard. Signal spies tell small
 * row changes from a full reset, which matters because a reset invalidates a view's persistent
 * indexes. Where a QAbstractItemModelTester is attached, it watches the model's signals and logs
 * inconsistencies as warnings.
 */
#include "ui/features/orders/patients_list_model.h"

#include "ui/features/orders/order_card.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The creation time is required here because it decides the row. The key doubles as patid and last
// name, so two orders differ in these unless a test overwrites them.
Patient order(const QString &key, qint64 created, const char *state = "PATDATIMPORT", const char *bvs = "A")
{
    Patient patient;
    patient.pkUuid = key;
    patient.state = QString::fromLatin1(state);
    patient.bvs = QString::fromLatin1(bvs);
    patient.patid = key;
    patient.lastname = key;
    patient.createdAt = QDateTime::fromSecsSinceEpoch(created);
    return patient;
}

// Reads the rows as displayed, after sorting, filtering and searching, so sequence and visibility
// are checked together.
QStringList keys(const PatientsListModel &model)
{
    QStringList result;
    for (const Patient &patient : model.displayed())
        result.append(patient.pkUuid);
    return result;
}

// One model receives all deliveries in turn, so each is compared with the rows the previous one
// left behind.
TEST(PatientsListModelTest, DeliveriesBecomeInsertsRemovalsMovesAndChangesNeverAReset)
{
    PatientsListModel model;
    // Attached before the first delivery so that it sees every change from the empty model on.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    struct Delivery
    {
        QList<Patient> orders;
        QStringList shown;
    };
    // Same key and creation time as before, so "b" keeps its row and only its content differs.
    Patient errored = order("b", 200);
    errored.errortext = QStringLiteral("kaputt");
    // In the third delivery "e" (400), "f" (350), "b" (200) and "d" (50) follow their times, while
    // "c" with 300 goes last because it is done. The empty delivery then takes all rows away, and
    // the next one fills an empty model.
    const Delivery deliveries[] = {
        {{order("a", 100), order("b", 200), order("c", 300)}, {"c", "b", "a"}},
        // b changes in place.
        {{order("a", 100), errored, order("c", 300)}, {"c", "b", "a"}},
        // c is done and sinks; d arrives; a goes.
        {{errored, order("c", 300, "DONE"), order("d", 50), order("e", 400), order("f", 350)}, {"e", "f", "b", "d", "c"}},
        {{}, {}},
        {{order("x", 1), order("y", 2)}, {"y", "x"}},
    };
    for (const Delivery &delivery : deliveries) {
        model.setOrders(delivery.orders);
        EXPECT_EQ(keys(model), delivery.shown);
    }
    EXPECT_EQ(resets.count(), 0);
    // Only a lower limit, since the test does not fix how many change signals the deliveries
    // cause.
    EXPECT_GE(changes.count(), 1);
}

// A persistent index stays on its order only if the model announces inserts and moves correctly,
// so its row is a check on those signals.
TEST(PatientsListModelTest, PersistentRowFollowsItsOrderAndUnchangedRowsAreLeftAlone)
{
    PatientsListModel model;
    model.setOrders({order("a", 100), order("b", 200), order("c", 300)});
    // The rows are "c", "b", "a", newest first, so "b" is at row 1.
    const QPersistentModelIndex b = model.index(1);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // "n" is the newest and enters at the top, which pushes "b" from 1 to 2. The other orders are
    // built anew with equal content, and this must not count as a change.
    model.setOrders({order("a", 100), order("b", 200), order("c", 300), order("n", 400)});
    EXPECT_EQ(b.row(), 2);
    EXPECT_EQ(changes.count(), 0);

    // Once done, "b" sinks below the older but open "a" and ends at row 3. The index has to follow
    // that move.
    model.setOrders({order("a", 100), order("b", 200, "DONE"), order("c", 300), order("n", 400)});
    EXPECT_EQ(keys(model), QStringList({"n", "c", "a", "b"}));
    EXPECT_EQ(b.row(), 3);
}

TEST(PatientsListModelTest, FilterSelectionAndNames)
{
    PatientsListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setOrders({order("a", 100, "PATDATIMPORT", "A"), order("b", 200, "PATDATIMPORT", "B"),
                     order("c", 300, "PATDATIMPORT", "A")});
    // The filter takes a bvs id. Without a value it lets everything through, as the next step
    // shows.
    model.setBvsFilter(QStringLiteral("A"));
    EXPECT_EQ(keys(model), QStringList({"c", "a"}));
    model.setBvsFilter(std::nullopt);
    EXPECT_EQ(keys(model), QStringList({"c", "b", "a"}));

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // A view reads the row as the change is announced: it must see the new selection.
    QList<bool> seenOnAnnouncement;
    // Reads the role from inside the signal. This yields true only if the model stores the new
    // selection before it announces the row.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [&](const QModelIndex &row) {
        seenOnAnnouncement.append(row.data(OrderCard::SelectedRole).toBool());
    });
    // "gone" belongs to no row and must not cause a signal, so exactly one change is expected, for
    // "b" at row 1.
    model.setSelection({QStringLiteral("b"), QStringLiteral("gone")});
    EXPECT_EQ(seenOnAnnouncement, QList<bool>({true}));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().first().value<QModelIndex>().row(), 1);
    EXPECT_TRUE(model.data(model.index(1), OrderCard::SelectedRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), OrderCard::SelectedRole).toBool());

    // Until names are set, the id stands in for the name.
    EXPECT_EQ(model.systemName(QStringLiteral("A")), QStringLiteral("A"));
    model.setSystemNames({{QStringLiteral("A"), QStringLiteral("Alpha")}});
    EXPECT_EQ(model.systemName(QStringLiteral("A")), QStringLiteral("Alpha"));
    // The display text contains the system's name too, so it has to reflect the names set just
    // before.
    EXPECT_NE(model.data(model.index(0), Qt::DisplayRole).toString().indexOf(QStringLiteral("BVS Alpha")), -1);
}

TEST(PatientsListModelTest, EachRoleGivesThePartOfTheCardItNames)
{
    // The first name is lower case on purpose: the card keeps "Berg, anna" as written but shows
    // the initials "AB".
    Patient plain = order("k1", 100, "MMOINFEXPORT", "A");
    plain.lastname = QStringLiteral("Berg");
    plain.firstname = QStringLiteral("anna");
    plain.patid = QStringLiteral("104711");
    plain.birthday = QDateTime(QDate(1980, 2, 1), QTime(0, 0));
    plain.date = QDateTime(QDate(2026, 3, 7), QTime(0, 0));
    plain.imagetype = QStringLiteral("OPG");
    plain.createdAt = QDateTime(QDate(2026, 3, 6), QTime(14, 5));
    // A copy that differs only in the fields below, so both orders share the same name and
    // identifiers, which the loop checks once for all cases.
    Patient troubled = plain;
    troubled.pkUuid = QStringLiteral("k2");
    troubled.state = QStringLiteral("MMOEXPORT_DELETE");
    // The model still shows an order with this flag: the card at row 0 must carry its key.
    troubled.hidden = true;
    troubled.errortext = QStringLiteral("Exception: [STAGE4_BVS_ERROR] Patient gesperrt");
    troubled.portrait = QByteArray("portrait bytes");
    // Without a creation time the card must have an empty list there.
    troubled.createdAt.reset();
    troubled.bvs = QStringLiteral("B");

    struct Case
    {
        const char *name;
        Patient order;
        bool reachable;
        bool selected;
        QStringList metaItems;
        QString errorText;
        int step;
        bool acknowledged;
        QByteArray portrait;
        QStringList createdAt;
    };
    // The last row is unreachable too but has no waiting line, because MMOEXPORT_DELETE no longer
    // waits for its system. Its step is 4, past the last of the four.
    const Case cases[] = {
        {"in progress", plain, true, false, {"BVS: Alpha", "Aufnahmedatum ab: 07.03.2026", "Hinweis: OPG"}, {}, 1,
         false, {}, {"06.03.2026", "14:05"}},
        {"its system down",
         plain,
         false,
         false,
         {"BVS: Alpha", "Aufnahmedatum ab: 07.03.2026", "Hinweis: OPG", "Wartet: Alpha nicht erreichbar"},
         {},
         1,
         false,
         {},
         {"06.03.2026", "14:05"}},
        {"acknowledged, selected, with error and portrait", troubled, false, true,
         {"BVS: B", "Aufnahmedatum ab: 07.03.2026", "Hinweis: OPG"}, *troubled.errortext, 4, true,
         QByteArray("portrait bytes"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so that selection and unreachable systems do not carry over.
        PatientsListModel model;
        // Only "A" gets a name, which is why the order on "B" expects the plain id in its system
        // item.
        model.setSystemNames({{QStringLiteral("A"), QStringLiteral("Alpha")}});
        model.setOrders({c.order});
        if (!c.reachable)
            model.setUnreachableSystems({c.order.bvs});
        if (c.selected)
            model.setSelection({c.order.pkUuid});

        const OrderCard card = OrderCard::of(model.index(0));
        EXPECT_EQ(card.key, c.order.pkUuid);
        EXPECT_EQ(card.name, QStringLiteral("Berg, anna"));
        EXPECT_EQ(card.identifiers, QStringLiteral(" – PatID: 104711 – Geb: 01.02.1980"));
        EXPECT_EQ(card.initials, QStringLiteral("AB"));
        EXPECT_EQ(card.metaItems, c.metaItems);
        EXPECT_EQ(card.errorText, c.errorText);
        EXPECT_EQ(card.hasError(), !c.errorText.isEmpty());
        EXPECT_EQ(card.step, c.step);
        EXPECT_EQ(card.systemReachable, c.reachable);
        EXPECT_EQ(card.acknowledged, c.acknowledged);
        EXPECT_EQ(card.selected, c.selected);
        EXPECT_EQ(card.portrait, c.portrait);
        EXPECT_EQ(card.createdAt, c.createdAt);
    }
    // A row that is not there is an empty card.
    PatientsListModel empty;
    // An empty model has no row 0, so this index is invalid. The card must then keep its neutral
    // values, with -1 for "no step".
    const OrderCard none = OrderCard::of(empty.index(0));
    EXPECT_TRUE(none.key.isEmpty());
    EXPECT_EQ(none.step, -1);
    EXPECT_EQ(none.pulsingStep(), -1);
}

} // namespace

namespace {

// Hiding every second row would take 200 separate removals. The model replaces the rows with one
// reset instead, yet must return to single insertions for a small change.
TEST(PatientsListModelTest, ScatteredChangesReplaceTheRowsAtOnce)
{
    PatientsListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QList<Patient> orders;
    // The times fall as i grows, so order i starts at row i. Odd numbers belong to "A" and even
    // ones to "B", which scatters the hidden rows evenly.
    for (int i = 0; i < 400; ++i)
        orders.append(order(QString::number(i), 1000 - i, "PATDATIMPORT", i % 2 ? "A" : "B"));
    model.setOrders(orders);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    model.setBvsFilter(QStringLiteral("A"));
    EXPECT_EQ(resets.count(), 1);
    // Asserted, because the lookup of row 199 below needs all 200 rows.
    ASSERT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.order(0).pkUuid, QStringLiteral("1"));
    EXPECT_EQ(model.order(199).pkUuid, QStringLiteral("399"));

    // One order more is one insertion, not a reset.
    orders.prepend(order(QStringLiteral("new"), 5000, "PATDATIMPORT", "A"));
    // The new order has the latest time and belongs to "A", so it passes the filter and lands at
    // the top. The reset count stays at 1 from the filter change.
    model.setOrders(orders);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.order(0).pkUuid, QStringLiteral("new"));
}

} // namespace

namespace {

// Builds on order() and replaces the names and patid that it takes from the key, so a search can
// hit one field without the others.
Patient person(const char *key, qint64 created, const QString &lastname, const QString &firstname, const char *patid,
               const char *bvs)
{
    Patient patient = order(QString::fromLatin1(key), created, "PATDATIMPORT", bvs);
    patient.lastname = lastname;
    patient.firstname = firstname;
    patient.patid = QString::fromLatin1(patid);
    return patient;
}

TEST(PatientsListModelTest, SearchFindsLastNameFirstNameAndPatIdAndCombinesWithTheSystemFilter)
{
    PatientsListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Times fall from 400 to 100, so the expected lists below always keep the sequence "m", "s",
    // "b", "h".
    model.setOrders({person("m", 400, QStringLiteral("Müller"), QStringLiteral("Erika"), "100200", "A"),
                     person("s", 300, QStringLiteral("Schmidt"), QStringLiteral("Jürgen"), "100300", "B"),
                     person("b", 200, QStringLiteral("Straßer"), QStringLiteral("Mia"), "200400", "A"),
                     person("h", 100, QStringLiteral("Huber"), QStringLiteral("Müllerin"), "100500", "B")});
    // Search ignores case and treats "ü" like "ue" and "ß" like "ss". Each word must be found, but
    // in any field: "erika müller" finds "m" through first and last name, while "h" has "Müllerin"
    // but no "erika". State texts are not searched.
    const struct
    {
        const char *name;
        QString needle;
        std::optional<QString> bvs;
        QStringList shown;
    } cases[] = {
        {"nothing typed", QString(), std::nullopt, {"m", "s", "b", "h"}},
        {"last and first name", QStringLiteral("mül"), std::nullopt, {"m", "h"}},
        {"spelled out", QStringLiteral("MUELLER"), std::nullopt, {"m", "h"}},
        {"first name only", QStringLiteral("juergen"), std::nullopt, {"s"}},
        {"sharp s spelled out", QStringLiteral("strass"), std::nullopt, {"b"}},
        {"patid", QStringLiteral("1003"), std::nullopt, {"s"}},
        {"patid prefix", QStringLiteral("100"), std::nullopt, {"m", "s", "h"}},
        {"two words, two fields", QStringLiteral("erika müller"), std::nullopt, {"m"}},
        {"not the system name or state", QStringLiteral("PATDAT"), std::nullopt, {}},
        {"with the system filter", QStringLiteral("mül"), QStringLiteral("B"), {"h"}},
        {"system filter alone", QString(), QStringLiteral("A"), {"m", "b"}},
        {"nothing of the system", QStringLiteral("schmidt"), QStringLiteral("A"), {}},
    };
    // Each row sets both search and filter, so nothing remains from the row before although the
    // model is shared.
    for (const auto &c : cases) {
        model.setSearch(c.needle);
        model.setBvsFilter(c.bvs);
        EXPECT_EQ(keys(model), c.shown) << c.name;
        EXPECT_EQ(model.search(), c.needle) << c.name;
    }

    // A new delivery is searched as it comes: a renamed order drops out, a new one joins.
    model.setBvsFilter(std::nullopt);
    model.setSearch(QStringLiteral("mül"));
    // "m" is now called Meier and drops out. "n" matches through the spelling "Mueller" and, with
    // 500, comes first. "h" still matches through its first name.
    model.setOrders({person("m", 400, QStringLiteral("Meier"), QStringLiteral("Erika"), "100200", "A"),
                     person("n", 500, QStringLiteral("Mueller"), QStringLiteral("Nina"), "100600", "A"),
                     person("h", 100, QStringLiteral("Huber"), QStringLiteral("Müllerin"), "100500", "B")});
    EXPECT_EQ(keys(model), QStringList({"n", "h"}));

    // A new search replaces the rows at once (the list starts at its top again); one that
    // leaves them as they are touches nothing.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Removals are counted as well, to show that the rows were replaced and not taken out one by
    // one.
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    // "müll" finds the same two orders as "mül", so the rows stay and no reset may occur.
    model.setSearch(QStringLiteral("müll"));
    EXPECT_EQ(resets.count(), 0);
    // Only "n" is left. Dropping the single row "h" would be a small change, but a new search must
    // still go through a reset.
    model.setSearch(QStringLiteral("nina"));
    EXPECT_EQ(keys(model), QStringList({"n"}));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(removals.count(), 0);
}

} // namespace
