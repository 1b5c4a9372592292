/*
 * Checks that LogRecordParser::parse turns the lines of a log file back into records. The first
 * test is a round trip: entries go through the real LogPrinter, lose their colour codes and are
 * parsed again, so a change of the printed form that the parser does not follow fails here. The
 * second feeds lines made by hand, for entries cut off or unfinished and lines outside a box. Both
 * take the raw lines from the result before comparing records and check those lines separately.
 */
#include "ui/features/admin/log_record_parser.h"

#include "foundation/log/file_output.h"
#include "foundation/log/log_printer.h"

#include <gtest/gtest.h>

#include <chrono>

// Found by the test framework next to LogRecord, which lives in the global namespace.
static std::ostream &operator<<(std::ostream &out, const LogRecord &record)
{
    // The bars show where one line of a list ends and the next begins. timeLine is not printed,
    // and of the raw lines only their number.
    return out << "{time " << record.time.toStdString() << ", level " << static_cast<int>(record.level)
               << ", message [" << record.message.join(QLatin1Char('|')).toStdString() << "], error ["
               << record.error.join(QLatin1Char('|')).toStdString() << "], stack ["
               << record.stack.join(QLatin1Char('|')).toStdString() << "], cut " << record.cut << ", "
               << record.lines.size() << " lines}";
}

namespace {

using namespace std::chrono_literals;

// One corner and 20 dashes make 21 characters, the lineWidth that written() gives the printer. The
// two must change together, because the round trip compares the first line of a record with this
// one.
const QString Top = QStringLiteral("┌") + QString(20, QChar(0x2500));
const QString Dashes = QStringLiteral("├") + QString(20, QChar(0x2504));
const QString Bottom = QStringLiteral("└") + QString(20, QChar(0x2500));

// An empty time leaves timeLine empty too, as for an entry whose time line was not seen. Otherwise
// timeLine gets the offset of 1.5 seconds, which the cases made by hand replace with their own.
// The raw lines and the cut mark are left for the tests to set.
LogRecord record(const char *time, LogLevel level, QStringList message, QStringList error = {},
                 QStringList stack = {})
{
    LogRecord result;
    result.time = QString::fromLatin1(time);
    if (!result.time.isEmpty())
        result.timeLine = result.time + QStringLiteral(" (+0:00:01.500000)");
    result.level = level;
    result.message = std::move(message);
    result.error = std::move(error);
    result.stack = std::move(stack);
    return result;
}

/// The entries as the log writes them to its file.
QStringList written(const QList<LogEntry> &entries)
{
    // The printer shows the time passed since this start. Each entry is set 1500 ms after it, so
    // the offset reads +0:00:01.500000 whenever the test runs.
    const auto start = std::chrono::system_clock::now();
    const LogPrinter printer({.stackDepth = 0, .errorStackDepth = 8, .lineWidth = 21}, start);
    QStringList lines;
    // Taken by value, because the time is filled in here and the caller's entries stay as they
    // are.
    for (LogEntry entry : entries) {
        entry.time = start + 1500ms;
        for (const QString &line : printer.render(entry))
            lines << FileOutput::stripAnsi(line);
    }
    return lines;
}

// The time is left out, since written() sets it. Without an error or a stack, the entry has none
// of these sections to print.
LogEntry entry(LogLevel level, const QString &message, std::optional<QString> error = std::nullopt,
               std::optional<StackTrace> stack = std::nullopt)
{
    LogEntry result;
    result.level = level;
    result.message = message;
    result.error = std::move(error);
    result.stackTrace = std::move(stack);
    return result;
}

TEST(LogRecordParserTest, ReadsTheEntriesTheLogWrites)
{
    // The frames are given without numbers. The printer puts "#0   " and "#1   " in front, and the
    // parsed records keep these as part of the text.
    const StackTrace stack(QStringList{QStringLiteral("0x5581 ImageStore::copyIn(QString) +0x1f"),
                                       QStringLiteral("0x5582 VddsStage4Processor::process(Patient) +0x2c")});
    // Two cases guard the borders between sections. "Postfach langsam\nzweiter Versuch\n" must
    // come back as three message lines, the last one empty. A message line starting with "#1" or
    // looking like a clock must stay in the message and not be taken for a stack frame or a time.
    const struct
    {
        const char *name;
        QList<LogEntry> entries;
        QList<LogRecord> records;
    } cases[] = {
        {"info", {entry(LogLevel::Info, QStringLiteral("Velmora startup complete"))},
         {record("", LogLevel::Info, {QStringLiteral("Velmora startup complete")})}},
        {"error with its failure and stack",
         {entry(LogLevel::Error, QStringLiteral("MMOEXPORT unexpected error"), QStringLiteral("Cannot rename IMG1.png"),
                stack)},
         {record("", LogLevel::Error, {QStringLiteral("MMOEXPORT unexpected error")},
                 {QStringLiteral("Cannot rename IMG1.png")},
                 {QStringLiteral("#0   0x5581 ImageStore::copyIn(QString) +0x1f"),
                  QStringLiteral("#1   0x5582 VddsStage4Processor::process(Patient) +0x2c")})}},
        {"several lines of message and failure",
         {entry(LogLevel::Warning, QStringLiteral("Postfach langsam\nzweiter Versuch\n"),
                QStringLiteral("timeout\nnach 5 s"), StackTrace())},
         {record("", LogLevel::Warning,
                 {QStringLiteral("Postfach langsam"), QStringLiteral("zweiter Versuch"), QString()},
                 {QStringLiteral("timeout"), QStringLiteral("nach 5 s")})}},
        {"debug, trace and fatal one after the other",
         {entry(LogLevel::Debug, QStringLiteral("Patient 1 → DONE")), entry(LogLevel::Trace, QStringLiteral("tick")),
          entry(LogLevel::Fatal, QStringLiteral("gone"))},
         {record("", LogLevel::Debug, {QStringLiteral("Patient 1 → DONE")}),
          record("", LogLevel::Trace, {QStringLiteral("tick")}), record("", LogLevel::Fatal, {QStringLiteral("gone")})}},
        {"a message that looks like a frame or a time",
         {entry(LogLevel::Info, QStringLiteral("#1 in der Warteschlange\n12:00:00.000 (+x)"))},
         {record("", LogLevel::Info, {QStringLiteral("#1 in der Warteschlange"), QStringLiteral("12:00:00.000 (+x)")})}},
    };
    for (const auto &c : cases) {
        const QStringList lines = written(c.entries);
        const QList<LogRecord> records = LogRecordParser::parse(lines);
        // Stops the test on a wrong count, as the loop below uses one index for both lists.
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        QStringList allLines;
        for (qsizetype i = 0; i < records.size(); ++i) {
            // A copy, since the parts that vary from run to run are filled in below. The length of
            // 12 is that of a clock such as 09:15:02.125.
            LogRecord expected = c.records.at(i);
            // The clock part depends on the time zone the test runs in; its form does not.
            EXPECT_EQ(records.at(i).time.size(), 12) << c.name;
            EXPECT_TRUE(records.at(i).timeLine.startsWith(records.at(i).time + QStringLiteral(" (+0:00:01.500000)")))
                << c.name;
            // Time and raw lines are checked on their own, so they are copied over; the comparison
            // then decides on level, message, failure, stack and the cut mark.
            expected.time = records.at(i).time;
            expected.timeLine = records.at(i).timeLine;
            expected.lines = records.at(i).lines;
            EXPECT_EQ(records.at(i), expected) << c.name;
            EXPECT_EQ(records.at(i).lines.constFirst(), Top + QString()) << c.name;
            EXPECT_TRUE(records.at(i).lines.constLast().startsWith(QStringLiteral("└"))) << c.name;
            allLines += records.at(i).lines;
        }
        // Every line of the file belongs to exactly one entry, in its order.
        EXPECT_EQ(allLines, lines) << c.name;
    }
}

TEST(LogRecordParserTest, CutEntriesAndLinesOutsideABox)
{
    // The frame "│ " belongs to the file only: the record's timeLine starts with the clock, and
    // its time is just "09:15:02.125".
    const QString time = QStringLiteral("│ 09:15:02.125 (+0:01:00.000000)");
    const struct
    {
        const char *name;
        QStringList lines;
        // In a box, the frame and the level's symbol are removed from the message. A line outside
        // a box keeps its whole text, so "[E] Datenbank weg" still holds its marker while its
        // level is Error.
        QList<LogRecord> records;
        // How many raw lines each record must own. In the first case, six lines up to the first
        // bottom border go to the cut entry and the five of the next box to the second.
        QList<int> lineCounts;
    } cases[] = {
        {"the file read starts inside an entry's stack",
         {QStringLiteral("│ #3   0x55 main +0x10"), Dashes, time, Dashes, QStringLiteral("│ ⛔ Senden fehlgeschlagen"), Bottom,
          Top, time, Dashes, QStringLiteral("│ 💡 weiter"), Bottom},
         {[] {
              // No top border comes first, so the entry has lost its beginning. What is left is
              // still sorted: the frame #3 goes to the stack, then come the time and the message.
              LogRecord cut = record("09:15:02.125", LogLevel::Error, {QStringLiteral("Senden fehlgeschlagen")}, {},
                                     {QStringLiteral("#3   0x55 main +0x10")});
              // Replaces the offset of 1.5 seconds that record() filled in, as the time line above
              // says one minute.
              cut.timeLine = QStringLiteral("09:15:02.125 (+0:01:00.000000)");
              cut.cut = true;
              return cut;
          }(),
          [] {
              // This box opens with its top border, so the cut entry before it must leave no trace
              // here: neither its stack frame nor its mark.
              LogRecord next = record("09:15:02.125", LogLevel::Info, {QStringLiteral("weiter")});
              next.timeLine = QStringLiteral("09:15:02.125 (+0:01:00.000000)");
              return next;
          }()},
         {6, 5}},
        {"starts inside an entry's message",
         {QStringLiteral("│ ⚠️ zweite Zeile"), Bottom},
         {[] {
              // The time stood in the part that was lost, so it stays empty, while the symbol on
              // the remaining line still gives the level.
              LogRecord cut = record("", LogLevel::Warning, {QStringLiteral("zweite Zeile")});
              cut.cut = true;
              return cut;
          }()},
         {2}},
        {"lines outside any box are entries of their own",
         {QStringLiteral("[E] Datenbank weg"), QStringLiteral("12:00 Zeile"), QStringLiteral("[W] langsam"),
          QStringLiteral("[D] Detail")},
         {record("", LogLevel::Error, {QStringLiteral("[E] Datenbank weg")}),
          record("", LogLevel::Info, {QStringLiteral("12:00 Zeile")}),
          record("", LogLevel::Warning, {QStringLiteral("[W] langsam")}),
          record("", LogLevel::Debug, {QStringLiteral("[D] Detail")})},
         {1, 1, 1, 1}},
        {"an entry the writer did not finish ends at the next line outside a box",
         {Top, time, Dashes, QStringLiteral("│ 💡 halb"), QStringLiteral("Fehler beim Lesen: x")},
         {[] {
              // The mark is not set, unlike in the cut cases above: this entry lacks its end, not
              // its beginning. It owns the four lines up to its message, and the line without a
              // frame becomes a record of its own.
              LogRecord half = record("09:15:02.125", LogLevel::Info, {QStringLiteral("halb")});
              half.timeLine = QStringLiteral("09:15:02.125 (+0:01:00.000000)");
              return half;
          }(),
          record("", LogLevel::Info, {QStringLiteral("Fehler beim Lesen: x")})},
         {4, 1}},
        {"a warning symbol without its variation selector",
         {Top, QStringLiteral("│ ⚠ ohne Zusatz"), Bottom},
         {record("", LogLevel::Warning, {QStringLiteral("ohne Zusatz")})},
         {3}},
        {"nothing", {}, {}, {}},
    };
    for (const auto &c : cases) {
        const QList<LogRecord> records = LogRecordParser::parse(c.lines);
        // With no lines at all, both lists are empty and the loop is skipped.
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        for (qsizetype i = 0; i < records.size(); ++i) {
            LogRecord expected = c.records.at(i);
            // Copied so that the comparison covers the other fields; the number of lines is
            // checked against the table right after it.
            expected.lines = records.at(i).lines;
            EXPECT_EQ(records.at(i), expected) << c.name << " entry " << i;
            EXPECT_EQ(records.at(i).lines.size(), c.lineCounts.at(i)) << c.name << " entry " << i;
        }
    }
}

} // namespace
