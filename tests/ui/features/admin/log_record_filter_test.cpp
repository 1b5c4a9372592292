/*
 * Checks which log entries a LogRecordFilter lets through. An entry's level puts it into one of
 * four groups that can be hidden, and the search is looked up in a text that the static
 * searchable() makes from the entry. accepts() takes the entry together with that text, and both
 * the group and the search must agree.
 */
#include "ui/features/admin/log_record_filter.h"

#include <gtest/gtest.h>

namespace {

using Group = LogRecordFilter::Group;

// The time is the same for all records, which the search for "09:15" relies on. The message
// becomes a list of one line.
LogRecord record(LogLevel level, const QString &message, QStringList error = {}, QStringList stack = {})
{
    LogRecord result;
    result.time = QStringLiteral("09:15:02.125");
    result.level = level;
    result.message = {message};
    result.error = std::move(error);
    result.stack = std::move(stack);
    return result;
}

TEST(LogRecordFilterTest, LevelsFallIntoTheFourGroupsOffered)
{
    // Fatal goes with the errors and Trace with debug, so no level is left without a switch.
    const struct
    {
        LogLevel level;
        Group group;
    } cases[] = {
        {LogLevel::Fatal, Group::Errors}, {LogLevel::Error, Group::Errors},  {LogLevel::Warning, Group::Warnings},
        {LogLevel::Info, Group::Info},    {LogLevel::Debug, Group::Debug},   {LogLevel::Trace, Group::Debug},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogRecordFilter::groupOf(c.level), c.group) << static_cast<int>(c.level);
}

TEST(LogRecordFilterTest, AcceptsEntriesOfTheShownLevelsThatHoldTheSearch)
{
    const LogRecord failure = record(LogLevel::Error, QStringLiteral("Übertragung an Sidexis fehlgeschlagen"),
                                     {QStringLiteral("Zugriff verweigert")},
                                     {QStringLiteral("#0   SidexisService::sendPatientData")});
    const LogRecord started = record(LogLevel::Info, QStringLiteral("ProcessingService started"));
    const LogRecord state = record(LogLevel::Trace, QStringLiteral("Patient 7 → DONE"));
    const struct
    {
        const char *name;
        QList<Group> hidden;
        // Case does not matter and an umlaut may be spelled out: "uebertragung" finds
        // "Übertragung". The words are looked up one by one: "sidexis zugriff" matches although
        // "Sidexis" is in the message, "Zugriff" in the failure text, and "fehlgeschlagen" stands
        // between them.
        QString search;
        // Refers to one of the three records above, which live as long as the table.
        const LogRecord &entry;
        bool accepted;
    } cases[] = {
        {"everything shown", {}, QString(), failure, true},
        {"errors hidden", {Group::Errors}, QString(), failure, false},
        {"other groups hidden", {Group::Warnings, Group::Info, Group::Debug}, QString(), failure, true},
        {"trace is debug", {Group::Debug}, QString(), state, false},
        {"trace shown with debug", {Group::Errors, Group::Info}, QString(), state, true},
        {"message, umlaut spelled out", {}, QStringLiteral("uebertragung"), failure, true},
        {"failure text", {}, QStringLiteral("verweigert"), failure, true},
        {"stack frame", {}, QStringLiteral("sendpatient"), failure, true},
        {"time", {}, QStringLiteral("09:15"), started, true},
        {"words across message and failure", {}, QStringLiteral("sidexis zugriff"), failure, true},
        {"not there", {}, QStringLiteral("datenbank"), failure, false},
        {"search and level together", {Group::Info}, QStringLiteral("started"), started, false},
    };
    for (const auto &c : cases) {
        // A new filter for each case, so groups hidden by one case do not affect the next.
        LogRecordFilter filter;
        for (const Group group : c.hidden)
            filter.setShown(group, false);
        filter.setSearch(c.search);
        // The text must come from the same entry. As it is passed in, a caller can build it once
        // and use it again when the search changes.
        EXPECT_EQ(filter.accepts(c.entry, LogRecordFilter::searchable(c.entry)), c.accepted) << c.name;
    }

    // Hiding a group can be undone on the same filter.
    LogRecordFilter filter;
    filter.setShown(Group::Info, false);
    EXPECT_FALSE(filter.isShown(Group::Info));
    filter.setShown(Group::Info, true);
    EXPECT_TRUE(filter.isShown(Group::Info));
}

} // namespace
