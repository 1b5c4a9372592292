/*
 * Checks the plain rules behind the order list, mostly as tables of inputs with the result each
 * must give: sorting, tap selection, button states, delete and send plans, workflow steps and the
 * German card texts. Tests build Patient values with order(), hand them to one rule and compare
 * the outcome, often reduced to keys by keys() or sortedKeys(). Most tables have independent rows,
 * but the selection tests drive one object through a sequence, so their steps depend on the ones
 * before. One test changes the process-wide default locale and has to put it back.
 */
#include "ui/widgets/bounded_text.h"
#include "ui/features/orders/delete_plan.h"
#include "ui/features/orders/order_actions.h"
#include "ui/features/orders/order_card_text.h"
#include "ui/features/orders/order_selection.h"
#include "ui/features/orders/order_sorting.h"
#include "ui/features/orders/send_plan.h"
#include "ui/features/orders/workflow_steps.h"

#include <QLocale>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The state goes in as raw text, not as an enum value, so a test can pass wrong-case or unknown
// states. The defaults describe an open order, and the patid is derived from the key: "1" becomes
// "P1".
Patient order(const QString &key, const char *state = "PATDATIMPORT", const QString &bvs = QStringLiteral("XRAY1"),
              std::optional<qint64> created = std::nullopt)
{
    Patient patient;
    patient.pkUuid = key;
    patient.state = QString::fromLatin1(state);
    patient.bvs = bvs;
    patient.patid = QStringLiteral("P") + key;
    patient.lastname = QStringLiteral("Berg");
    patient.firstname = QStringLiteral("Anna");
    // Without a creation time the field stays unset instead of becoming zero, which lets the
    // sorting test cover a missing time.
    if (created)
        patient.createdAt = QDateTime::fromSecsSinceEpoch(*created);
    return patient;
}

// Keeps the order of the input, so comparing the result checks sequence as well as content.
QStringList keys(const QList<Patient> &orders)
{
    QStringList result;
    for (const Patient &patient : orders)
        result.append(patient.pkUuid);
    return result;
}

// A QSet has no defined iteration order. Sorting makes the result comparable, so expected lists
// must be written alphabetically.
QStringList sortedKeys(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// Two keys decide: finished or not comes first, creation time second. A finished order therefore
// never rises above an open one, however new it is.
TEST(OrderSortingTest, UnfinishedFirstThenNewestFirstWithMissingCreationAsNineteenSeventy)
{
    const QList<Patient> delivered{
        order(QStringLiteral("done-new"), "DONE", {}, 500),
        order(QStringLiteral("open-old"), "PATDATIMPORT", {}, 100),
        order(QStringLiteral("open-none"), "MMOINFEXPORT"),
        order(QStringLiteral("deleted-old"), "MMOEXPORT_DELETE", {}, 50),
        order(QStringLiteral("odd-state"), "patdatimport", {}, 200),
        order(QStringLiteral("ready-new"), "MMOEXPORT_READY", {}, 300),
        order(QStringLiteral("done-none"), "DONE"),
    };
    // The open orders come as 300, 200, 100 and the missing time, which counts as 0. Then come the
    // finished ones with 500, 50 and missing. "done-new" has the highest time in the list and
    // still lands fifth.
    EXPECT_EQ(keys(OrderSorting::sorted(delivered)),
              QStringList({"ready-new", "odd-state", "open-old", "open-none", "done-new", "deleted-old", "done-none"}));
}

TEST(OrderSortingTest, OnlyAcknowledgedAndDoneCountAsDone)
{
    // The comparison is exact: lower-case "done" and an empty state count as unfinished, so an
    // order with an unexpected state stays among the open ones.
    const std::pair<const char *, bool> cases[] = {
        {"PATDATIMPORT", false}, {"MMOINFEXPORT", false}, {"MMOINFEXPORT_READY", false}, {"MMOEXPORT_READY", false},
        {"MMOEXPORT_DELETE", true}, {"DONE", true}, {"done", false}, {"", false},
    };
    for (const auto &[state, done] : cases)
        EXPECT_EQ(OrderSorting::isDone(order(QStringLiteral("a"), state)), done) << state;
}

// GoogleTest builds a new fixture for each test, so the selection starts empty and without an
// anchor. The list is handed over on each tap, which lets a test swap it between taps as a new
// delivery would.
class OrderSelectionTest : public ::testing::Test
{
protected:
    QList<Patient> list{order("a"), order("b"), order("c"), order("d"), order("e")};
    OrderSelection selection;

    void tap(int position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        selection.tap(list, position, modifiers);
    }
    QStringList selected() const { return sortedKeys(selection.ids()); }
};

// One selection runs through the whole table, so each expected result builds on the rows above it.
// Inserting or moving a row changes what the later rows must expect.
TEST_F(OrderSelectionTest, TapsFollowTheThreeRules)
{
    struct Step
    {
        int position;
        Qt::KeyboardModifiers modifiers;
        QStringList selected;
        // Having no anchor is different from anchor 0, which is the first row.
        std::optional<int> anchor;
    };
    // A Shift range replaces the selection and does not add to it. With "a" and "e" selected and
    // the anchor at 4, Shift on row 2 gives rows 2 to 4, "c", "d" and "e", and "a" is dropped.
    // Because the anchor stays at 4, the next Shift tap on row 0 spans 0 to 4.
    const Step steps[] = {
        // Shift without anchor: a plain tap.
        {1, Qt::ShiftModifier, {"b"}, 1},
        // Plain tap on the only selected order clears it and the anchor.
        {1, Qt::NoModifier, {}, std::nullopt},
        // Shift+Ctrl without anchor: a Ctrl tap.
        {3, Qt::ShiftModifier | Qt::ControlModifier, {"d"}, 3},
        {0, Qt::ControlModifier, {"a", "d"}, 0},
        // Ctrl removing an order keeps the anchor.
        {3, Qt::ControlModifier, {"a"}, 0},
        // Meta counts as Ctrl.
        {4, Qt::MetaModifier, {"a", "e"}, 4},
        // Shift range from the anchor, both ends included; the anchor stays.
        {2, Qt::ShiftModifier, {"c", "d", "e"}, 4},
        {0, Qt::ShiftModifier, {"a", "b", "c", "d", "e"}, 4},
        // A plain tap on one of several selected orders selects it alone.
        {2, Qt::NoModifier, {"c"}, 2},
        // A plain tap on another order selects that one.
        {3, Qt::NoModifier, {"d"}, 3},
    };
    // Counted only for the failure message; the first row of the table is step 0.
    int number = 0;
    for (const Step &step : steps) {
        tap(step.position, step.modifiers);
        EXPECT_EQ(selected(), step.selected) << "step " << number;
        EXPECT_EQ(selection.anchor(), step.anchor) << "step " << number;
        ++number;
    }
}

// The anchor is a row number while the selection holds keys. After a new delivery the anchor may
// therefore point at another order, whereas the selected keys still mean the same ones.
TEST_F(OrderSelectionTest, ShiftRangeUsesPositionsOfTheCurrentListAndKeepsVanishedKeysUntilCleared)
{
    // Selects "e" and sets the anchor to 4. "e" is missing from the next list, and the Shift range
    // then covers rows 1 to 2 and replaces it.
    tap(4);
    list = {order("x"), order("a"), order("b")};
    // The anchor 4 lies past the end of the shorter list: the range ends at its last row.
    tap(1, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QStringList({"a", "b"}));

    // Adds "x" from row 0 and moves the anchor there, which is the 0 still expected after clear().
    tap(0, Qt::ControlModifier);
    list = {order("a")};
    // Swapping the list does not prune the selection: "b" and "x" stay selected though no row
    // shows them. selectedOf() is what narrows the keys to orders present in the given list.
    EXPECT_EQ(selected(), QStringList({"a", "b", "x"}));
    EXPECT_EQ(keys(selection.selectedOf(list)), QStringList({"a"}));
    // clear() drops the keys but keeps the anchor, unlike a plain tap on the only selected order,
    // which removes both.
    selection.clear();
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.anchor(), 0);
}

// First builds the set of VDDS system ids, then uses it for the fetch rules: sending depends on
// the order's state alone, while fetching also needs a system from that set.
TEST(OrderActionsTest, InterfacesAndButtonsFollowTheSelectedStates)
{
    // Its interface is left at the default of System, and "PLAIN" is still expected among the VDDS
    // systems below. The other systems are copies with their own id and, where needed, another
    // interface.
    System plain;
    plain.bvs = QStringLiteral("PLAIN");
    System vdds = plain;
    vdds.bvs = QStringLiteral("VDDS1");
    vdds.bvsInterface = QStringLiteral("vdds");
    System sidexis = plain;
    sidexis.bvs = QStringLiteral("SIDEXIS");
    sidexis.bvsInterface = QStringLiteral("Slida");
    System other = plain;
    other.bvs = QStringLiteral("OTHER");
    other.bvsInterface = QStringLiteral("TWAIN");
    // An empty interface speaks VDDS, as the REST API and the systems screen say.
    System empty = plain;
    empty.bvs = QStringLiteral("EMPTY");
    empty.bvsInterface = QString();
    // The result holds bvs ids, which is what orders refer to. "Slida" and "TWAIN" keep their
    // systems out of it.
    const QSet<QString> vddsIds = OrderActions::vddsSystems({plain, vdds, sidexis, other, empty});
    EXPECT_EQ(sortedKeys(vddsIds), QStringList({"EMPTY", "PLAIN", "VDDS1"}));
    EXPECT_TRUE(OrderActions::isSidexis(sidexis));
    EXPECT_FALSE(OrderActions::isSidexis(other));

    // Sending needs at least one order in PATDATIMPORT or MMOINFEXPORT, and finished companions do
    // not block it. Fetching needs both conditions in the same order.
    struct Case
    {
        QList<Patient> selected;
        bool send;
        bool fetch;
    };
    // In the row with a DONE order on VDDS1 and an open one on SIDEXIS, sending is possible
    // through the second. Fetching is not, because the VDDS order is finished and the open one is
    // on the wrong system. An unknown system such as "GONE" allows sending but not fetching.
    const Case cases[] = {
        {{}, false, false},
        {{order("1", "PATDATIMPORT", "VDDS1")}, true, true},
        {{order("1", "MMOINFEXPORT", "PLAIN")}, true, true},
        {{order("1", "MMOINFEXPORT_READY", "VDDS1"), order("2", "DONE", "VDDS1")}, false, false},
        {{order("1", "PATDATIMPORT", "SIDEXIS"), order("2", "MMOINFEXPORT", "SIDEXIS")}, true, false},
        {{order("1", "PATDATIMPORT", "GONE")}, true, false},
        {{order("1", "DONE", "VDDS1"), order("2", "MMOINFEXPORT", "SIDEXIS")}, true, false},
        {{order("1", "patdatimport", "VDDS1")}, false, false},
    };
    int number = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(OrderActions::canSend(c.selected), c.send) << number;
        EXPECT_EQ(OrderActions::canFetch(c.selected, vddsIds), c.fetch) << number;
        ++number;
    }
    // Deleting asks only whether a key is selected. The key needs no order behind it, so orders
    // hidden from the list can be deleted too.
    EXPECT_FALSE(OrderActions::canDelete({}));
    EXPECT_TRUE(OrderActions::canDelete({QStringLiteral("gone")}));

    const QList<Patient> mixed{order("1", "MMOINFEXPORT", "VDDS1"), order("2", "PATDATIMPORT", "SIDEXIS"),
                               order("3", "DONE", "VDDS1"), order("4", "PATDATIMPORT", "PLAIN")};
    // Order 2 has a fitting state but the wrong system, order 3 the right system but is finished.
    // The remaining two keep their input sequence.
    EXPECT_EQ(keys(OrderActions::fetchPlan(mixed, vddsIds)), QStringList({"1", "4"}));
}

// The selection is an unordered set, so the sequence has to come from elsewhere: shown orders
// follow the list, and hidden ones are sorted by key.
TEST(DeletePlanTest, ShownOrdersInDisplayOrderThenTheHiddenOnesAndOneQuestion)
{
    Patient newest;
    newest.pkUuid = QStringLiteral("newest");
    Patient older;
    older.pkUuid = QStringLiteral("older");
    // "hidden-b" is named before "hidden-a" here, yet the plan must return them the other way
    // round.
    const QSet<QString> selected = {QStringLiteral("older"), QStringLiteral("newest"), QStringLiteral("hidden-b"),
                                    QStringLiteral("hidden-a")};

    const DeletePlan plan({newest, older}, selected);

    EXPECT_EQ(plan.keys(), QStringList({"newest", "older", "hidden-a", "hidden-b"}));
    // The count covers shown and hidden keys together: two on screen and two behind the filter
    // make 4.
    EXPECT_EQ(plan.confirmText(), QStringLiteral("4 Auftrag/Aufträge unwiderruflich löschen?"));
    EXPECT_EQ(DeletePlan::title(), QStringLiteral("Aufträge löschen"));
    EXPECT_TRUE(DeletePlan({}, {}).isEmpty());
}

// A name appears only if exactly one key is selected and its order is among the shown ones. In the
// other cases the question gives a count, even when that count is 1.
TEST(DeletePlanTest, TheQuestionNamesTheOneOrderOnScreenAndCountsAnyOther)
{
    Patient hofmann;
    hofmann.pkUuid = QStringLiteral("h");
    hofmann.lastname = QStringLiteral("Hofmann");
    hofmann.firstname = QStringLiteral("Elias");
    Patient other;
    other.pkUuid = QStringLiteral("o");
    other.lastname = QStringLiteral("Berg");
    other.firstname = QStringLiteral("Anna");
    // Enough keys to need a thousands separator: the text must say "1.200", written the German
    // way.
    QSet<QString> thousands;
    for (int i = 0; i < 1200; ++i)
        thousands.insert(QString::number(i));
    const struct
    {
        const char *name;
        QList<Patient> shown;
        QSet<QString> selected;
        QString text;
    } cases[] = {
        {"one order on screen", {hofmann}, {QStringLiteral("h")},
         QStringLiteral("Auftrag von Hofmann, Elias unwiderruflich löschen?")},
        // The filter hides the one order: its name is not at hand.
        {"one order behind the filter", {}, {QStringLiteral("h")},
         QStringLiteral("1 Auftrag/Aufträge unwiderruflich löschen?")},
        {"one on screen, one behind the filter", {hofmann}, {QStringLiteral("h"), QStringLiteral("x")},
         QStringLiteral("2 Auftrag/Aufträge unwiderruflich löschen?")},
        {"two on screen", {hofmann, other}, {QStringLiteral("h"), QStringLiteral("o")},
         QStringLiteral("2 Auftrag/Aufträge unwiderruflich löschen?")},
        {"thousands behind the filter", {}, thousands,
         QStringLiteral("1.200 Auftrag/Aufträge unwiderruflich löschen?")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeletePlan(c.shown, c.selected).confirmText(), c.text);
    }
}

// Finished orders drop out first, the rest are grouped by system, and one order per group is sent.
// Conflicts are judged on the groups, so an order that dropped out cannot cause one.
TEST(SendPlanTest, GroupsByBvsInFirstSeenOrderAndSendsTheFirstOfEach)
{
    const QSet<QString> vddsIds{QStringLiteral("A"), QStringLiteral("B")};
    const QList<Patient> selected{
        order("1", "PATDATIMPORT", "B"), order("2", "DONE", "A"),         order("3", "MMOINFEXPORT", "S"),
        order("4", "PATDATIMPORT", "A"), order("5", "PATDATIMPORT", "B"), order("6", "PATDATIMPORT", "S"),
        order("7", "MMOINFEXPORT", "B"), order("8", "PATDATIMPORT", "GONE"),
    };
    const SendPlan plan(selected, vddsIds);
    // Only order 2 is missing, because it is DONE. Order 8 stays although its system is unknown.
    EXPECT_EQ(keys(plan.candidates()), QStringList({"1", "3", "4", "5", "6", "7", "8"}));
    QStringList groups;
    for (const SendPlan::Group &group : plan.groups())
        groups.append(group.bvs + QLatin1Char('=') + keys(group.orders).join(QLatin1Char(',')));
    // Group "S" comes before "A" because order 2, the first one for "A", is no candidate and opens
    // no group. "A" is first seen with order 4, after "S" with order 3.
    EXPECT_EQ(groups, QStringList({"B=1,5,7", "S=3,6", "A=4", "GONE=8"}));
    // Only VDDS groups conflict; the Sidexis group still sends only its first order.
    ASSERT_EQ(plan.conflicts().size(), 1);
    // The count is asserted beforehand because first() must not be called on an empty list.
    EXPECT_EQ(plan.conflicts().first().bvs, QStringLiteral("B"));
    // The first order of each group, in group sequence: 1 for "B", 3 for "S", 4 for "A" and 8 for
    // "GONE".
    EXPECT_EQ(keys(plan.ordersToSend()), QStringList({"1", "3", "4", "8"}));

    // The number is the size of the whole group, including the order that will be sent: 1, 5 and 7
    // make 3.
    EXPECT_EQ(plan.conflictText({{QStringLiteral("B"), QStringLiteral("Röntgen B")}}),
              QStringLiteral("Pro BVS darf nur 1 Auftrag gleichzeitig gesendet werden.\n\n"
                             "• Röntgen B: 3 Aufträge\n\n"
                             "Es wird jeweils nur der erste Auftrag pro BVS gesendet."));
}

TEST(SendPlanTest, ConflictsNameEverySystemOrItsIdAndNoConflictWithoutDuplicates)
{
    const SendPlan two({order("1", "PATDATIMPORT", "A"), order("2", "PATDATIMPORT", "B"),
                        order("3", "PATDATIMPORT", "A"), order("4", "MMOINFEXPORT", "B")},
                       {QStringLiteral("A"), QStringLiteral("B")});
    // The name map knows only "A", so "B" appears under its id. The lines follow the sequence of
    // the groups.
    EXPECT_EQ(two.conflictText({{QStringLiteral("A"), QStringLiteral("Alpha")}}),
              QStringLiteral("Pro BVS darf nur 1 Auftrag gleichzeitig gesendet werden.\n\n"
                             "• Alpha: 2 Aufträge\n• B: 2 Aufträge\n\n"
                             "Es wird jeweils nur der erste Auftrag pro BVS gesendet."));

    // "S" is not among the VDDS ids, so two orders for it raise no question. The limit of one
    // order per system still applies when sending.
    const SendPlan sidexisOnly({order("1", "PATDATIMPORT", "S"), order("2", "PATDATIMPORT", "S")},
                               {QStringLiteral("A")});
    EXPECT_FALSE(sidexisOnly.hasConflict());
    EXPECT_EQ(keys(sidexisOnly.ordersToSend()), QStringList({"1"}));
}

// The index is the position of the current step among four, with two values outside that range: -1
// lies before the first step and 4 after the last.
TEST(WorkflowStepsTest, IndexByStateAndLookOfEachStep)
{
    // MMOEXPORT_DELETE and DONE share index 4, one past the last step. Every step then lies before
    // the current one and looks done, without a special case in the expected looks.
    const std::pair<std::optional<PatientState>, int> indexes[] = {
        {std::nullopt, -1},
        {PatientState::patdatimport, 0},
        {PatientState::mmoinfexport, 1},
        {PatientState::mmoinfexportReady, 2},
        {PatientState::mmoexportReady, 3},
        {PatientState::mmoexportDelete, 4},
        {PatientState::done, 4},
    };
    for (const auto &[state, index] : indexes)
        EXPECT_EQ(WorkflowSteps::currentIndex(state), index) << index;

    using Look = WorkflowSteps::Look;
    // An error affects the step looks and the pulse but not the lines, since lineLook() is not
    // told about it.
    struct Case
    {
        int current;
        bool error;
        std::array<Look, 4> steps;
        std::array<Look, 4> lines; // line before each step; the first has none
        bool pulses;
    };
    // With current 1 and an error, step 0 is before it and done, step 1 is the current one and
    // shows the error, and steps 2 and 3 are pending. The line before step 1 still looks current.
    // Without the error, step 1 turns to Current and pulses.
    const Case cases[] = {
        {-1, false, {Look::Pending, Look::Pending, Look::Pending, Look::Pending},
         {Look::Pending, Look::Pending, Look::Pending, Look::Pending}, false},
        {1, true, {Look::Done, Look::Error, Look::Pending, Look::Pending},
         {Look::Done, Look::Current, Look::Pending, Look::Pending}, false},
        {1, false, {Look::Done, Look::Current, Look::Pending, Look::Pending},
         {Look::Done, Look::Current, Look::Pending, Look::Pending}, true},
        {3, false, {Look::Done, Look::Done, Look::Done, Look::Current},
         {Look::Done, Look::Done, Look::Done, Look::Current}, true},
        // Acknowledged with an error: all done, the error is on no step.
        {4, true, {Look::Done, Look::Done, Look::Done, Look::Done}, {Look::Done, Look::Done, Look::Done, Look::Done},
         false},
    };
    for (const Case &c : cases) {
        for (int step = 0; step < WorkflowSteps::Count; ++step) {
            EXPECT_EQ(WorkflowSteps::stepLook(step, c.current, c.error), c.steps.at(step)) << c.current << step;
            // No line precedes step 0, so the first entry of each lines array only fills the slot
            // and is never compared.
            if (step > 0) {
                EXPECT_EQ(WorkflowSteps::lineLook(step, c.current), c.lines.at(step)) << c.current << step;
            }
        }
        // Of these rows only the two with a current step from 0 to 3 and no error pulse.
        EXPECT_EQ(WorkflowSteps::pulses(c.current, c.error), c.pulses) << c.current;
    }
    EXPECT_EQ(WorkflowSteps::steps().at(1).title, QStringLiteral("Bildinformation"));
    EXPECT_EQ(WorkflowSteps::steps().at(3).tooltip, QStringLiteral("PVS hat Bilddaten übernommen"));
}

// Covers the card's small texts, above all how missing or blank parts disappear without leaving a
// separator behind.
TEST(OrderCardTextTest, InitialsHintAndMetaItems)
{
    // Names are trimmed before the first letter is taken and upper-cased, first name before last
    // name. A blank name adds nothing, so " anna " and "berg" give "AB", while an empty first name
    // leaves "B".
    const std::pair<std::pair<const char *, const char *>, const char *> names[] = {
        {{" anna ", "berg"}, "AB"}, {{"", "berg"}, "B"}, {{"  ", ""}, ""}, {{"özlem", " ünal"}, "ÖÜ"},
    };
    // The literals contain umlauts, which take two bytes in UTF-8. Reading them as Latin-1 would
    // turn each into two characters.
    for (const auto &[name, initials] : names) {
        Patient patient = order("1");
        patient.firstname = QString::fromUtf8(name.first);
        patient.lastname = QString::fromUtf8(name.second);
        EXPECT_EQ(OrderCardText::initials(patient), QString::fromUtf8(initials));
    }

    // Both fields are optional, and an unset value must behave like an empty one. The dash appears
    // only when both have text.
    struct HintCase
    {
        std::optional<QString> imagetype;
        std::optional<QString> hinweis;
        const char *hint;
    };
    const HintCase hints[] = {
        {QStringLiteral("OPG"), QString(), "OPG"},
        {std::nullopt, QStringLiteral("nüchtern"), "nüchtern"},
        {QStringLiteral("OPG"), QStringLiteral("nüchtern"), "OPG – nüchtern"},
        {QString(), std::nullopt, ""},
    };
    for (const HintCase &c : hints) {
        Patient patient = order("1");
        patient.imagetype = c.imagetype;
        patient.hinweis = c.hinweis;
        EXPECT_EQ(OrderCardText::hint(patient), QString::fromUtf8(c.hint));
        const QStringList items = OrderCardText::metaItems(patient, QStringLiteral("Röntgen"));
        EXPECT_EQ(items.first(), QStringLiteral("BVS: Röntgen"));
        // These orders have no date, so the list holds the system and, only if there is a hint, a
        // second item.
        EXPECT_EQ(items.size() == 2, *c.hint != '\0');
        // With a single item, last() would be the system item and the comparison would check the
        // wrong text.
        if (items.size() == 2) {
            EXPECT_EQ(items.last(), QStringLiteral("Hinweis: ") + QString::fromUtf8(c.hint));
        }
    }

    Patient dated = order("1");
    dated.date = QDateTime(QDate(2026, 3, 7), QTime(0, 0));
    dated.imagetype = QStringLiteral("OPG");
    // Fixes the sequence when everything is present: system, date, hint.
    EXPECT_EQ(OrderCardText::metaItems(dated, QStringLiteral("X")),
              QStringList({"BVS: X", "Aufnahmedatum ab: 07.03.2026", "Hinweis: OPG"}));
    // An id that is missing from the name map is shown as it is.
    EXPECT_EQ(OrderCardText::systemName(QStringLiteral("GONE"), {{QStringLiteral("A"), QStringLiteral("Alpha")}}),
              QStringLiteral("GONE"));
}

// Only the first three states wait for the system. From MMOEXPORT_READY on, and for an unknown
// state, an unreachable system does not matter to the card.
TEST(OrderCardTextTest, AnOrderWaitingForAnUnreachableSystemSaysSo)
{
    struct Case
    {
        const char *state;
        bool reachable;
        bool waits;
    };
    const Case cases[] = {
        {"PATDATIMPORT", false, true},        {"MMOINFEXPORT", false, true},
        {"MMOINFEXPORT_READY", false, true},  {"MMOEXPORT_READY", false, false},
        {"MMOEXPORT_DELETE", false, false},   {"DONE", false, false},
        {"UNKNOWN", false, false},            {"PATDATIMPORT", true, false},
        {"MMOINFEXPORT", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.reachable ? " reachable" : " unreachable"));
        Patient patient = order("1", c.state);
        patient.imagetype = QStringLiteral("OPG");
        // QString treats null and empty as equal, so this null string matches any empty result.
        const QString waiting = c.waits ? QStringLiteral("Wartet: Röntgen 2 nicht erreichbar") : QString();
        EXPECT_EQ(OrderCardText::waiting(patient, QStringLiteral("Röntgen 2"), c.reachable), waiting);
        // The waiting notice is expected after the usual items, so it is appended last.
        QStringList items{QStringLiteral("BVS: Röntgen 2"), QStringLiteral("Hinweis: OPG")};
        if (c.waits)
            items.append(waiting);
        EXPECT_EQ(OrderCardText::metaItems(patient, QStringLiteral("Röntgen 2"), c.reachable), items);
    }
}

// Only the first colon separates, so a value may contain more of them: "Zahn 3: links" stays
// whole. Text without a colon is all label. The label ends in colon and space even for "Leer:",
// which has no space of its own, so label and value joined may differ from the input.
TEST(OrderCardTextTest, MetaItemsSplitAtTheirFirstColon)
{
    const std::array<std::array<const char *, 3>, 4> cases{{
        {"BVS: Röntgen", "BVS: ", "Röntgen"},
        {"Hinweis: Zahn 3: links", "Hinweis: ", "Zahn 3: links"},
        {"ohne Doppelpunkt", "ohne Doppelpunkt", ""},
        {"Leer:", "Leer: ", ""},
    }};
    for (const auto &c : cases) {
        const OrderCardText::MetaPart part = OrderCardText::splitMetaItem(QString::fromUtf8(c[0]));
        EXPECT_EQ(part.label, QString::fromUtf8(c[1]));
        EXPECT_EQ(part.value, QString::fromUtf8(c[2]));
    }
}

// The same patient gains fields step by step, so each expectation covers the ones set up to that
// point.
TEST(OrderCardTextTest, TitleBadgeAndAccessibleText)
{
    Patient patient = order("1", "MMOINFEXPORT");
    patient.patid = QStringLiteral("4711");
    EXPECT_EQ(OrderCardText::name(patient), QStringLiteral("Berg, Anna"));
    EXPECT_EQ(OrderCardText::identifiers(patient), QStringLiteral(" – PatID: 4711"));
    // No creation time gives an empty list, not two empty strings.
    EXPECT_TRUE(OrderCardText::createdAt(patient).isEmpty());
    patient.birthday = QDateTime(QDate(1980, 1, 2), QTime(0, 0));
    patient.createdAt = QDateTime(QDate(2026, 12, 15), QTime(9, 5));
    EXPECT_EQ(OrderCardText::identifiers(patient), QStringLiteral(" – PatID: 4711 – Geb: 02.01.1980"));
    EXPECT_EQ(OrderCardText::createdAt(patient), QStringList({"15.12.2026", "09:05"}));

    // The bracketed code selects the German sentence. The raw text follows in parentheses, so the
    // original wording is not lost.
    patient.errortext = QStringLiteral("[STAGE1_TIMEOUT] zu langsam");
    EXPECT_EQ(OrderCardText::accessibleText(patient, QStringLiteral("Röntgen")),
              QStringLiteral("Berg, Anna, PatID 4711, BVS Röntgen, Status: Bildinformation, Fehler: Das "
                             "Röntgenprogramm hat nicht geantwortet. (Fehlertext: [STAGE1_TIMEOUT] zu langsam)"));
    // A finished order is announced as "abgeschlossen" instead of a step title. The error is set
    // to an empty string rather than unset, and that must count as no error.
    patient.state = QStringLiteral("DONE");
    patient.errortext = QString();
    EXPECT_EQ(OrderCardText::accessibleText(patient, QStringLiteral("R")),
              QStringLiteral("Berg, Anna, PatID 4711, BVS R, Status: abgeschlossen"));
}

// An order stored before names had a length limit may carry a name of millions of
// characters: the card lays out only what a line can show.
TEST(OrderCardTextTest, EveryDateOfTheCardHasAFourDigitYearWhateverTheWorkstationsLocale)
{
    const struct
    {
        QDateTime at;
        const char *date;
        const char *time;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(9, 5)), "15.12.2026", "09:05"},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "01.01.2000", "00:00"},
        {QDateTime(QDate(1999, 7, 31), QTime(23, 59)), "31.07.1999", "23:59"},
        {QDateTime(QDate(2105, 2, 28), QTime(12, 30)), "28.02.2105", "12:30"},
    };
    // A default-constructed QLocale is a copy of the current default, kept here for restoring at
    // the end.
    const QLocale previous;
    // The US locale writes short dates month first and times on a 12-hour clock, so any text
    // formatted through the default locale would differ from the expected one.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        Patient patient = order("1");
        // The same moment goes into all three date fields, because each reaches the card through a
        // different text.
        patient.createdAt = c.at;
        patient.birthday = c.at;
        patient.date = c.at;
        EXPECT_EQ(OrderCardText::createdAt(patient), QStringList({c.date, c.time}));
        EXPECT_EQ(OrderCardText::formatDate(c.at), QString::fromLatin1(c.date));
        EXPECT_TRUE(OrderCardText::identifiers(patient).endsWith(QStringLiteral("Geb: ") + c.date));
        EXPECT_TRUE(OrderCardText::metaItems(patient, QStringLiteral("R"))
                        .contains(QStringLiteral("Aufnahmedatum ab: ") + c.date));
    }
    // The default applies to the whole process, so tests running later would inherit the US
    // locale. The checks above are EXPECT, not ASSERT, so a failure does not skip this line.
    QLocale::setDefault(previous);
}

TEST(OrderCardTextTest, TextsLongerThanAnyCardShowsAreCutBeforeTheyAreLaidOut)
{
    // Seven characters including the line break, followed by three million more, far beyond the
    // limit.
    const QString huge = QStringLiteral("Müller\n") + QString(3'000'000, u'M');
    const QString line = OrderCardText::oneLine(huge);
    // The cut keeps MaximumLength characters and adds the ellipsis as one more.
    EXPECT_EQ(line.size(), BoundedText::MaximumLength + 1);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Müller MMM")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("…")));

    // The tip is HTML, so it is rendered and the text a reader would see is compared, not the
    // markup.
    QTextDocument shown;
    shown.setHtml(OrderCardText::toolTip(huge));
    QString plain = shown.toPlainText();
    for (const QChar separator : {QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        plain.replace(separator, u'\n');
    // The 7 is the length of "Müller" plus its line break, so kept text without the ellipsis is
    // exactly MaximumLength long. Unlike oneLine(), the tip keeps the break.
    EXPECT_EQ(plain, QStringLiteral("Müller\n") + QString(BoundedText::MaximumLength - 7, u'M') + QStringLiteral("…"));
}

// The same outside text has two uses: on one line each break or tab becomes a space, while in a
// tool tip breaks and angle brackets must survive.
TEST(OrderCardTextTest, TextsFromOutsideGoOnOneLineAndIntoToolTipsAsTheyAre)
{
    struct Case
    {
        QString text;
        QString line;
    };
    // "\r\n" counts as one break and gives one space, but "\n\n" gives two, as nothing is
    // collapsed. A separator at the end also leaves a space, hence "a b c ".
    const Case cases[] = {
        {QStringLiteral("Timeout"), QStringLiteral("Timeout")},
        {QStringLiteral("Zeile 1\nZeile 2"), QStringLiteral("Zeile 1 Zeile 2")},
        {QStringLiteral("Zeile 1\r\nZeile 2\rZeile 3"), QStringLiteral("Zeile 1 Zeile 2 Zeile 3")},
        {QStringLiteral("a\tb") + QChar(QChar::LineSeparator) + QStringLiteral("c") + QChar(QChar::ParagraphSeparator),
         QStringLiteral("a b c ")},
        {QStringLiteral("Fehler <timeout> & \"READY=1\"\n\nDetails"),
         QStringLiteral("Fehler <timeout> & \"READY=1\"  Details")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(OrderCardText::oneLine(c.text), c.line);
        const QString tip = OrderCardText::toolTip(c.text);
        // A tool tip label reads marked-up text as such: what it shows is the text itself.
        EXPECT_TRUE(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        QString plain = shown.toPlainText();
        // "\r\n" has to shrink to one break first. The loop below would otherwise turn its "\r"
        // into a second line break. Tabs are not touched, so the tip must preserve them.
        QString expected = c.text;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (QString *text : {&plain, &expected}) {
            for (const QChar separator : {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
                text->replace(separator, u'\n');
        }
        EXPECT_EQ(plain, expected);
    }
}

} // namespace
