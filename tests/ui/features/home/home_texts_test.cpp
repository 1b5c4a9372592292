/*
 * Pins the German wording of the home page, the figures behind it and the label and colours of an
 * order's state. The text tests fill a HomeSummary by hand through summaryOf and hand it to
 * HomeTexts, so they do not depend on how a summary is worked out. The summary tests go the other
 * way: they pass orders, systems and a fixed moment to HomeSummary::of and look at the lists and
 * counts that come back. Colours are compared with the fields of a default Theme, not with literal
 * values.
 */
#include "ui/features/home/home_texts.h"

#include "ui/widgets/theme.h"
#include "ui/features/home/home_summary.h"
#include "ui/features/home/state_visual.h"
#include "domain/entities/patient_state.h"

#include <gtest/gtest.h>

namespace {

// The key is built from the state, "DONE" giving "DONE-order", so two orders in the same state
// share it. Without an error argument errortext stays empty as an optional, which is not the same
// as holding an empty string.
Patient orderIn(const char *state, std::optional<QString> error = std::nullopt)
{
    Patient order;
    order.pkUuid = QString::fromUtf8(state) + QStringLiteral("-order");
    order.state = QString::fromUtf8(state);
    order.errortext = std::move(error);
    return order;
}

// Sets just the two fields the summary tests look at; the rest keeps the defaults of System.
System systemNamed(const char *bvs, bool hidden)
{
    System system;
    system.bvs = QString::fromUtf8(bvs);
    system.hidden = hidden;
    return system;
}

// Writes the lists and the count straight into the summary, so combinations are possible that real
// orders would not give. summaryOf(0, 2, 5) has five active orders in PATDATIMPORT and still says
// that two are ready.
HomeSummary summaryOf(int errors, int ready, int active)
{
    HomeSummary summary;
    // Orders with an error go into errorOrders and not into activeOrders as well, so a case with
    // errors alone has an empty active list.
    for (int i = 0; i < errors; ++i)
        summary.errorOrders.append(orderIn("PATDATIMPORT", QStringLiteral("Fehler")));
    summary.readyOrders = ready;
    for (int i = 0; i < active; ++i)
        summary.activeOrders.append(orderIn("PATDATIMPORT"));
    return summary;
}

// Both sides of a change are checked: 10:59:59 is still morning and 11:00 is the first moment of
// "Guten Tag". The day's own ends, 0:00 and 23:59:59, show that the evening greeting stops at
// midnight.
TEST(HomeTextsTest, GreetingChangesAtElevenFourteenAndEighteen)
{
    const struct
    {
        QTime time;
        const char *greeting;
    } cases[] = {
        {QTime(0, 0), "Guten Morgen"},          {QTime(10, 59, 59), "Guten Morgen"},
        {QTime(11, 0), "Guten Tag"},            {QTime(13, 59), "Guten Tag"},
        {QTime(14, 0), "Schönen Nachmittag"},   {QTime(17, 59), "Schönen Nachmittag"},
        {QTime(18, 0), "Guten Abend"},          {QTime(23, 59, 59), "Guten Abend"},
    };
    // The expected texts go through fromUtf8 because "Schönen" is not ASCII. The time is added to
    // the message, since a bare mismatch would not tell which row failed.
    for (const auto &c : cases)
        EXPECT_EQ(HomeTexts::greeting(c.time), QString::fromUtf8(c.greeting)) << c.time.toString().toStdString();
}

// The names are spelled out here, so the test fails if they come from a machine whose language is
// not German. Days below ten have no leading zero: 5 January gives "5. Januar".
TEST(HomeTextsTest, DateLineNamesWeekdayAndMonthInGerman)
{
    const struct
    {
        QDate date;
        const char *line;
    } cases[] = {
        {QDate(2026, 1, 5), "Montag, 5. Januar 2026"},
        {QDate(2026, 3, 1), "Sonntag, 1. März 2026"},
        {QDate(2026, 12, 15), "Dienstag, 15. Dezember 2026"},
        {QDate(2027, 7, 31), "Samstag, 31. Juli 2027"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HomeTexts::dateLine(c.date), QString::fromUtf8(c.line));
}

// Seconds are dropped, not rounded: 09:05:59 reads 09:05 and not 09:06.
TEST(HomeTextsTest, ClockShowsHoursAndMinutesWithLeadingZeros)
{
    EXPECT_EQ(HomeTexts::clock(QTime(9, 5, 59)), QStringLiteral("09:05"));
    EXPECT_EQ(HomeTexts::clock(QTime(0, 0)), QStringLiteral("00:00"));
    EXPECT_EQ(HomeTexts::clock(QTime(23, 59)), QStringLiteral("23:59"));
}

// Errors come before ready images and these before active orders, so {1, 2, 3} speaks of the one
// error alone. Each of the three sentences is checked with 1 for the singular and with 2 for the
// plural, and the row of zeros reaches the closing sentence.
TEST(HomeTextsTest, StatusMessageNamesTheFirstRuleThatApplies)
{
    const struct
    {
        int errors;
        int ready;
        int active;
        const char *message;
    } cases[] = {
        {1, 2, 3, "1 Auftrag mit Fehler."},
        {2, 0, 2, "2 Aufträge mit Fehler."},
        {0, 1, 1, "1 Bild bereit zur Abholung durch Quillon."},
        {0, 2, 5, "2 Bilder bereit zur Abholung durch Quillon."},
        {0, 0, 1, "1 aktiver Auftrag in Bearbeitung."},
        {0, 0, 2, "2 aktive Aufträge in Bearbeitung."},
        // Counts in the German form, whatever the workstation's locale.
        {1200, 0, 0, "1.200 Aufträge mit Fehler."},
        {0, 2043, 1, "2.043 Bilder bereit zur Abholung durch Quillon."},
        {0, 0, 1000, "1.000 aktive Aufträge in Bearbeitung."},
        {0, 0, 0, "Keine aktiven Aufträge. System bereit."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HomeTexts::statusMessage(summaryOf(c.errors, c.ready, c.active)), QString::fromUtf8(c.message));
}

// The second half changes one summary step by step, so the order of its lines matters: each
// expectation rests on what the lines before it left behind.
TEST(HomeTextsTest, SystemsLineAndDot)
{
    EXPECT_EQ(HomeTexts::systemsLine(0), QStringLiteral("0 Systeme konfiguriert"));
    EXPECT_EQ(HomeTexts::systemsLine(1), QStringLiteral("1 System konfiguriert"));
    EXPECT_EQ(HomeTexts::systemsLine(2), QStringLiteral("2 Systeme konfiguriert"));
    EXPECT_EQ(HomeTexts::systemsLine(1000), QStringLiteral("1.000 Systeme konfiguriert"));

    const Theme theme;
    HomeSummary summary;
    // No system and no error: the dot is neither good nor bad.
    EXPECT_EQ(HomeTexts::systemsDot(summary, theme), theme.inactive);
    summary.visibleSystems.append(systemNamed("XRAY1", false));
    EXPECT_EQ(HomeTexts::systemsDot(summary, theme), theme.success);
    // The count is set by hand; the visible system stays in the list, so one system that is not
    // reachable is enough to turn the dot.
    summary.unreachableSystems = 1;
    EXPECT_EQ(HomeTexts::systemsDot(summary, theme), theme.danger);
    // Put back to zero so that the error order added next is the sole reason for the danger
    // colour.
    summary.unreachableSystems = 0;
    summary.errorOrders.append(orderIn("PATDATIMPORT", QStringLiteral("Fehler")));
    EXPECT_EQ(HomeTexts::systemsDot(summary, theme), theme.danger);
    // With the systems gone the dot would be inactive as at the start, but the error order is
    // still there and wins.
    summary.visibleSystems.clear();
    EXPECT_EQ(HomeTexts::systemsDot(summary, theme), theme.danger);
}

// An error does not take an order off the active list: MMOINFEXPORT with its error is in both. An
// empty error text counts as none, so MMOEXPORT_DELETE is in neither list, while DONE and UNKNOWN
// show up among the errors alone. Lower case "mmoexport_ready" is not taken for the state it
// resembles.
TEST(HomeSummaryTest, ActiveReadyAndErrorOrdersKeepTheirSourceOrder)
{
    const QList<Patient> orders = {
        orderIn("PATDATIMPORT"),
        orderIn("MMOINFEXPORT", QStringLiteral("[3] Gerät belegt")),
        orderIn("MMOINFEXPORT_READY"),
        orderIn("MMOEXPORT_READY"),
        orderIn("MMOEXPORT_DELETE", QStringLiteral("")),
        orderIn("DONE", QStringLiteral("alt")),
        orderIn("mmoexport_ready"),
        orderIn("UNKNOWN", QStringLiteral("kaputt")),
    };
    const HomeSummary summary = HomeSummary::of(orders, {}, QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    QStringList active;
    for (const Patient &order : summary.activeOrders)
        active.append(order.state);
    EXPECT_EQ(active, QStringList({QStringLiteral("PATDATIMPORT"), QStringLiteral("MMOINFEXPORT"),
                                   QStringLiteral("MMOINFEXPORT_READY"), QStringLiteral("MMOEXPORT_READY")}));
    // Just MMOEXPORT_READY counts as ready; MMOINFEXPORT_READY is active but its image is not
    // there to be fetched.
    EXPECT_EQ(summary.readyOrders, 1);
    QStringList errors;
    // The dereference relies on error orders having a text; an order without one in this list
    // would make it undefined.
    for (const Patient &order : summary.errorOrders)
        errors.append(*order.errortext);
    EXPECT_EQ(errors, QStringList({QStringLiteral("[3] Gerät belegt"), QStringLiteral("alt"), QStringLiteral("kaputt")}));
}

// An order stamped exactly 00:00:00 is not counted, one second later it is. An order without a
// creation time counts for no day.
TEST(HomeSummaryTest, OrdersTodayCountOnlyWhatCameStrictlyAfterLocalMidnight)
{
    const QDate today(2026, 12, 15);
    // A fixed moment in local time, so the result does not depend on when the test runs. The row
    // with toUTC is the instant 09:29 local time written in UTC: it has to count whatever the
    // machine's time zone.
    const QDateTime now(today, QTime(9, 30));
    const struct
    {
        std::optional<QDateTime> createdAt;
        int counted;
    } cases[] = {
        {QDateTime(today, QTime(0, 0)), 0},
        {QDateTime(today, QTime(0, 0, 1)), 1},
        {QDateTime(today.addDays(-1), QTime(23, 59, 59)), 0},
        {QDateTime(today, QTime(9, 29)).toUTC(), 1},
        {std::nullopt, 0},
    };
    for (const auto &c : cases) {
        Patient order = orderIn("PATDATIMPORT");
        order.createdAt = c.createdAt;
        EXPECT_EQ(HomeSummary::of({order}, {}, now).ordersToday, c.counted)
            << (c.createdAt ? c.createdAt->toString(Qt::ISODate).toStdString() : "none");
    }
}

// Leaving out B must not disturb the order of A and C. The current time can be passed here because
// there are no orders it could sort into days.
TEST(HomeSummaryTest, VisibleSystemsLeaveOutHiddenOnes)
{
    const HomeSummary summary = HomeSummary::of(
        {}, {systemNamed("A", false), systemNamed("B", true), systemNamed("C", false)}, QDateTime::currentDateTime());
    // Stops the test on a wrong size, as the two at() calls below need both entries.
    ASSERT_EQ(summary.visibleSystems.size(), 2);
    EXPECT_EQ(summary.visibleSystems.at(0).bvs, QStringLiteral("A"));
    EXPECT_EQ(summary.visibleSystems.at(1).bvs, QStringLiteral("C"));
}

// An empty optional stands for a state that could not be read; it gets "?" in the danger colours
// instead of looking like a waiting order.
TEST(StateVisualTest, LabelsAndColoursByState)
{
    const Theme theme;
    const struct
    {
        std::optional<PatientState> state;
        const char *label;
        QColor background;
        QColor foreground;
    } cases[] = {
        {PatientState::patdatimport, "Warten", theme.neutralSubtle, theme.neutralStrong},
        {PatientState::mmoinfexport, "Stage 3", theme.accentSubtle, theme.accentStrong},
        {PatientState::mmoinfexportReady, "Stage 4", theme.accentSubtle, theme.accentStrong},
        {PatientState::mmoexportReady, "Bereit", theme.successSubtle, theme.success},
        {PatientState::mmoexportDelete, "Abgeholt", theme.neutralSubtle, theme.neutralStrong},
        {PatientState::done, "Fertig", theme.neutralSubtle, theme.neutralStrong},
        {std::nullopt, "?", theme.dangerSubtle, theme.danger},
    };
    for (const auto &c : cases) {
        const StateVisual visual = StateVisual::of(c.state, theme);
        EXPECT_EQ(visual.label, QString::fromUtf8(c.label));
        EXPECT_EQ(visual.background, c.background) << c.label;
        EXPECT_EQ(visual.foreground, c.foreground) << c.label;
    }
}

} // namespace
