/*
 * Checks the rules between the settings page and the stored rows, without any window. Entered
 * numbers are limited on entry, texts are trimmed when the rows are built, and loading fills the
 * form from a settings row and the list of systems. Several tests start from a new form, so its
 * defaults, 30 days and port 19812, are part of what they check.
 */
#include "ui/features/settings/settings_form.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// An emptied number field arrives as NaN. It compares false with every number, so limits alone
// would not catch it; the form has to test for it.
constexpr double Empty = std::numeric_limits<double>::quiet_NaN();

TEST(SettingsFormTest, NumberEntriesAreClampedAndEmptyOnesIgnored)
{
    struct Case
    {
        const char *description;
        double entry;
        double searchWindow;
    };
    // The range is 0 to 365. The window stays a double, so 2.5 is kept here and rounded only when
    // the row is built.
    const Case searchWindowCases[] = {
        {"inside", 14, 14},
        {"a fraction is kept until saved", 2.5, 2.5},
        {"above the range", 400, 365},
        {"below the range", -0.5, 0},
        {"the bounds", 365, 365},
        {"empty", Empty, 30},
    };
    for (const Case &c : searchWindowCases) {
        SCOPED_TRACE(c.description);
        SettingsForm form;
        form.enterSearchWindow(c.entry);
        EXPECT_EQ(form.searchWindow(), c.searchWindow);
    }

    struct PortCase
    {
        const char *description;
        double entry;
        int port;
    };
    // Ports run from 1024 to 65535 and, unlike the search window, are whole at once: 8080.5 reads
    // back as 8081. The entry 1e12 has to be limited before it is converted, since a double beyond
    // the range of int has no defined conversion.
    const PortCase portCases[] = {
        {"inside", 8080, 8080},
        {"below the range", 80, 1024},
        {"above the range", 70000, 65535},
        {"far beyond any integer", 1e12, 65535},
        {"negative", -1, 1024},
        {"a fraction rounds half away from zero", 8080.5, 8081},
        {"empty", Empty, 19812},
    };
    for (const PortCase &c : portCases) {
        SCOPED_TRACE(c.description);
        SettingsForm form;
        form.enterApiPort(c.entry);
        EXPECT_EQ(form.apiPort(), c.port);
    }

    // An empty entry keeps what was entered before, not the default.
    SettingsForm form;
    form.enterSearchWindow(7);
    form.enterSearchWindow(Empty);
    form.enterApiPort(2000);
    form.enterApiPort(Empty);
    EXPECT_EQ(form.searchWindow(), 7);
    EXPECT_EQ(form.apiPort(), 2000);
}

TEST(SettingsFormTest, RoundsHalvesAwayFromZero)
{
    // Negative halves rule out adding 0.5 and cutting off: -0.5 would become 0 instead of -1.
    // Rounding halves to even fails as well, since 2.5 would become 2 and 364.5 would become 364.
    const std::pair<double, int> cases[] = {{2.5, 3}, {2.49, 2}, {0.5, 1}, {-0.5, -1}, {-2.5, -3}, {364.5, 365}, {7, 7}};
    for (const auto &[value, rounded] : cases)
        EXPECT_EQ(SettingsForm::roundHalfAwayFromZero(value), rounded) << value;
}

TEST(SettingsFormTest, TheSettingsRowHoldsTrimmedTextsNullsForEmptyOnesAndWholeDays)
{
    struct Case
    {
        const char *description;
        QString text;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("abc"), QStringLiteral("abc")},
        {"padded", QStringLiteral("  abc \t"), QStringLiteral("abc")},
        {"empty", QString(), std::nullopt},
        {"blank", QStringLiteral("   "), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        SettingsForm form;
        form.apiKey = c.text;
        form.stationName = c.text;
        form.scanoraPath = c.text;
        const PartialSetting row = form.settingRow();
        // The same text went into three fields, so one rule is checked on three columns. A blank
        // text is a given null and not an absent column, which keeps "empty this" apart from
        // "leave this alone".
        for (const Column<QString> *column : {&row.apiKey, &row.stationName, &row.scanoraInterface}) {
            EXPECT_TRUE(column->isGiven());
            EXPECT_EQ(column->value(), c.stored);
        }
    }

    SettingsForm form;
    form.enterSearchWindow(2.5);
    form.enterApiPort(4711);
    const PartialSetting row = form.settingRow();
    // The row has the fixed id 1. The 2.5 days entered above become 3 here.
    EXPECT_EQ(row.id.value(), 1);
    EXPECT_EQ(row.searchDayOffset.value(), 3);
    EXPECT_EQ(row.apiPort.value(), 4711);
    // The row's name is not the page's to change.
    EXPECT_TRUE(row.bezeichnung.isAbsent());
}

TEST(SettingsFormTest, TheSidexisSystemIsWrittenOnlyWithAStationNameAndBothMailboxes)
{
    struct Case
    {
        QString stationName;
        bool mailboxesExist;
        bool written;
    };
    // The paths of the form stay untouched here, so the answer rests on the station name and on
    // what the caller found out about the mailboxes. A name of blanks counts as none.
    const Case cases[] = {
        {QStringLiteral("PRAXIS-1"), true, true},
        {QStringLiteral("PRAXIS-1"), false, false},
        {QString(), true, false},
        {QStringLiteral("  "), true, false},
    };
    for (const Case &c : cases) {
        SettingsForm form;
        form.stationName = c.stationName;
        EXPECT_EQ(form.writesSidexisSystem(c.mailboxesExist), c.written)
            << c.stationName.toStdString() << " " << c.mailboxesExist;
    }
}

TEST(SettingsFormTest, TheSidexisRowKeepsAKnownKeyAndLeavesTheVddsColumnsAlone)
{
    SettingsForm form;
    form.inboxPath = QStringLiteral("  C:/sidexis/sidexis.sdx ");
    form.outboxPath = QStringLiteral("C:/sidexis/quillon.sdx");

    // The id passed in is a proposal, used while the form knows no system. The inbox goes into
    // patdatimport, trimmed, and the outbox into mmoexport.
    const PartialSystem fresh = form.sidexisRow(QStringLiteral("new-id"));
    EXPECT_EQ(fresh.pkUuid.value(), QStringLiteral("new-id"));
    EXPECT_EQ(fresh.bvs.value(), QStringLiteral("SIDEXIS"));
    EXPECT_EQ(fresh.name.value(), QStringLiteral("Sidexis"));
    EXPECT_EQ(fresh.patdatimport.value(), QStringLiteral("C:/sidexis/sidexis.sdx"));
    EXPECT_EQ(fresh.mmoexport.value(), QStringLiteral("C:/sidexis/quillon.sdx"));
    EXPECT_EQ(fresh.bvsInterface.value(), QStringLiteral("SLIDA"));
    EXPECT_EQ(fresh.hidden.value(), false);
    // Left absent rather than set to null, so that the row says nothing about these columns.
    EXPECT_TRUE(fresh.mmoinfexport.isAbsent());
    EXPECT_TRUE(fresh.mmoexportOs.isAbsent());

    // With an id from an earlier load, the proposal is ignored and the row keeps the key of the
    // existing system.
    form.sidexisSystemId = QStringLiteral("known-id");
    EXPECT_EQ(form.sidexisRow(QStringLiteral("new-id")).pkUuid.value(), QStringLiteral("known-id"));
}

TEST(SettingsFormTest, LoadingTakesTheStoredValuesAndTheFirstSidexisSystem)
{
    // Stands first in the list, so taking the first system without looking at its kind would be
    // noticed.
    System vdds{.pkUuid = QStringLiteral("v"), .bvs = QStringLiteral("XRAY1"), .name = QStringLiteral("Röntgen")};
    System sidexis{.pkUuid = QStringLiteral("s1"),
                   .bvs = QStringLiteral("SIDEXIS"),
                   .name = QStringLiteral("Sidexis"),
                   .patdatimport = QStringLiteral("in.sdx"),
                   .mmoexport = QStringLiteral("out.sdx"),
                   .bvsInterface = QStringLiteral("slida")};
    System second = sidexis;
    second.pkUuid = QStringLiteral("s2");
    second.bvsInterface = QStringLiteral("SLIDA");

    SettingsForm form;
    // The last argument is the station name to fall back on. A stored name wins, so "host" must
    // not show up after this load.
    form.load(Setting{.searchDayOffset = 12,
                      .scanoraInterface = QStringLiteral("scan.ini"),
                      .stationName = QStringLiteral("EMPFANG"),
                      .apiKey = QStringLiteral("geheim"),
                      .apiPort = 20000},
              {vdds, sidexis, second}, QStringLiteral("host"));
    EXPECT_EQ(form.searchWindow(), 12);
    EXPECT_EQ(form.apiPort(), 20000);
    EXPECT_EQ(form.scanoraPath, QStringLiteral("scan.ini"));
    EXPECT_EQ(form.stationName, QStringLiteral("EMPFANG"));
    EXPECT_EQ(form.apiKey, QStringLiteral("geheim"));
    EXPECT_EQ(form.sidexisSystemId, QStringLiteral("s1"));
    EXPECT_EQ(form.inboxPath, QStringLiteral("in.sdx"));
    EXPECT_EQ(form.outboxPath, QStringLiteral("out.sdx"));

    // A reload without the system and the texts empties what came from them.
    form.load(Setting{.searchDayOffset = 0}, {vdds}, QStringLiteral("host"));
    // A stored 0 is a value and not a gap, so it must not turn into the default of 30. The missing
    // port does fall back to its default, and the missing station name to "host".
    EXPECT_EQ(form.searchWindow(), 0);
    EXPECT_EQ(form.apiPort(), 19812);
    EXPECT_EQ(form.stationName, QStringLiteral("host"));
    EXPECT_TRUE(form.apiKey.isEmpty());
    EXPECT_TRUE(form.scanoraPath.isEmpty());
    EXPECT_FALSE(form.sidexisSystemId.has_value());
    EXPECT_TRUE(form.inboxPath.isEmpty());
    EXPECT_TRUE(form.outboxPath.isEmpty());
}

} // namespace
