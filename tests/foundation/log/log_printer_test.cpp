/*
 * Fixes the exact text LogPrinter makes from a LogEntry: a box with optional error and stack
 * sections, then the time and the message, each line coloured by level. The tests pass a chosen
 * start time to the printer and a chosen time to the entry, so clock and elapsed texts are
 * predictable. Most of them strip the colours and compare plain lines; the first two check the
 * colours themselves. The stack tests cover the depth limits, the filtering of frames and the
 * capture of the caller's stack.
 */
#include "foundation/log/log_printer.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// One corner and 119 strokes make a line of 120 characters. The middle line uses a dashed stroke,
// which keeps it distinct from the borders.
const QString Top = QStringLiteral("┌") + QString(119, QChar(0x2500));
const QString Middle = QStringLiteral("├") + QString(119, QChar(0x2504));
const QString Bottom = QStringLiteral("└") + QString(119, QChar(0x2500));

// The parts are read as local time, so the expected clock text is the same in whichever time zone
// the tests run.
system_clock::time_point localTime(int hour, int minute, int second, int millisecond)
{
    const QDateTime time(QDate(2024, 3, 5), QTime(hour, minute, second, millisecond));
    return system_clock::time_point(milliseconds(time.toMSecsSinceEpoch()));
}

// Wraps a line in the escape sequence for a colour of the 256-colour palette and the reset after
// it.
QString paint(int colour, const QString &line)
{
    return QStringLiteral("\x1B[38;5;%1m").arg(colour) + line + QStringLiteral("\x1B[0m");
}

// Removes sequences that end in m, which are the colour codes. The list is taken by value, so the
// caller's lines stay as they are.
QStringList stripped(QStringList lines)
{
    for (QString &line : lines)
        line.remove(QRegularExpression(QStringLiteral("\\x1B\\[[0-9;]*m")));
    return lines;
}

// Picks the stack lines and cuts the bar and blank, so "│ #0   f()" becomes "#0   f()". The lines
// must be free of colour codes, or none would start with the bar.
QStringList framesOf(const QStringList &lines)
{
    QStringList frames;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("│ #")))
            frames << line.mid(2);
    }
    return frames;
}

// The number in each name shows which frames of the trace were kept.
StackTrace numberedTrace(int count)
{
    QStringList frames;
    for (int i = 0; i < count; ++i)
        frames << QStringLiteral("caller%1() + 0x10").arg(i);
    return StackTrace(frames);
}

TEST(LogPrinterTest, InfoEntryRendersTheFullColouredBox)
{
    const auto time = localTime(14, 3, 7, 45);
    // 751,250,113 microseconds are 751 seconds and a rest of 250113; 751 seconds are 12 minutes
    // and 31 seconds, which gives +0:12:31.250113.
    const LogPrinter printer({}, time - microseconds(751'250'113));
    LogEntry entry;
    entry.level = LogLevel::Info;
    entry.message = QStringLiteral("Velmora startup complete");
    entry.time = time;

    const QStringList expected{
        paint(12, Top),
        paint(12, QStringLiteral("│ 14:03:07.045 (+0:12:31.250113)")),
        paint(12, Middle),
        paint(12, QStringLiteral("│ 💡 Velmora startup complete")),
        paint(12, Bottom),
    };
    EXPECT_EQ(printer.render(entry), expected);
}

TEST(LogPrinterTest, EachLevelHasItsEmojiAndColour)
{
    struct Case
    {
        LogLevel level;
        QString messageLine;
        int colour; // -1: uncoloured
    };
    // Trace has no emoji, but the blank after it stays, hence two blanks before the text. The
    // warning sign is followed by U+FE0F, which asks for its emoji form and is part of the
    // expected text.
    const Case cases[] = {
        {LogLevel::Trace, QStringLiteral("│  m"), 244},
        {LogLevel::Debug, QStringLiteral("│ 🐛 m"), -1},
        {LogLevel::Info, QStringLiteral("│ 💡 m"), 12},
        {LogLevel::Warning, QStringLiteral("│ ⚠\uFE0F m"), 208},
        {LogLevel::Error, QStringLiteral("│ ⛔ m"), 196},
        {LogLevel::Fatal, QStringLiteral("│ 👾 m"), 199},
    };
    const auto time = localTime(9, 0, 0, 0);
    const LogPrinter printer({}, time);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.level));
        const QStringList lines = printer.render({c.level, QStringLiteral("m"), std::nullopt, std::nullopt, time});
        // Without error and stack the box has five lines: top, time, separator, message and
        // bottom.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[3], c.colour < 0 ? c.messageLine : paint(c.colour, c.messageLine));
        // Each line opens and closes its own colour, borders included, so no colour runs on into
        // the next line.
        for (const QString &line : lines) {
            if (c.colour < 0)
                EXPECT_FALSE(line.contains(QChar(0x1B))) << line.toStdString();
            else
                EXPECT_TRUE(line.startsWith(QStringLiteral("\x1B[38;5;%1m").arg(c.colour)) &&
                            line.endsWith(QStringLiteral("\x1B[0m")))
                    << line.toStdString();
        }
    }
}

TEST(LogPrinterTest, ElapsedTimeIsHoursMinutesSecondsAndMicroseconds)
{
    struct Case
    {
        std::int64_t elapsedMicros;
        QString elapsedText;
    };
    // 59,999,999 must be cut and not rounded up to a minute. The last case is 25 hours, 3 minutes,
    // 4 seconds and 5 microseconds, and shows that hours run past 24. One hour in microseconds
    // already exceeds a signed 32-bit integer, hence the 64-bit values.
    const Case cases[] = {
        {0, QStringLiteral("(+0:00:00.000000)")},
        {1, QStringLiteral("(+0:00:00.000001)")},
        {59'999'999, QStringLiteral("(+0:00:59.999999)")},
        {3'600'000'000LL, QStringLiteral("(+1:00:00.000000)")},
        {(25LL * 3600 + 3 * 60 + 4) * 1'000'000 + 5, QStringLiteral("(+25:03:04.000005)")},
    };
    const auto time = localTime(23, 59, 58, 7);
    for (const Case &c : cases) {
        const LogPrinter printer({}, time - microseconds(c.elapsedMicros));
        const QStringList lines = stripped(printer.render({LogLevel::Debug, QStringLiteral("m"), {}, {}, time}));
        // value() gives an empty string when the line is missing, so a short result fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(lines.value(1), QStringLiteral("│ 23:59:58.007 ") + c.elapsedText);
    }
}

TEST(LogPrinterTest, EveryMessageAndErrorLineGetsItsOwnPrefixedLine)
{
    const auto time = localTime(8, 5, 9, 120);
    // Both depths are zero because an entry without its own stack would otherwise get the
    // caller's, and these frames would upset the exact comparison.
    const LogPrinter printer({.stackDepth = 0, .errorStackDepth = 0}, time);
    const QStringList lines = stripped(printer.render(
        {LogLevel::Warning, QStringLiteral("first\nsecond"), QStringLiteral("Exception: disk full\nat copy"), {}, time}));
    // The error comes first without an emoji, while the emoji is repeated on each message line.
    const QStringList expected{
        Top,
        QStringLiteral("│ Exception: disk full"),
        QStringLiteral("│ at copy"),
        Middle,
        QStringLiteral("│ 08:05:09.120 (+0:00:00.000000)"),
        Middle,
        QStringLiteral("│ ⚠\uFE0F first"),
        QStringLiteral("│ ⚠\uFE0F second"),
        Bottom,
    };
    EXPECT_EQ(lines, expected);
}

TEST(LogPrinterTest, StackSectionSitsBetweenErrorAndTime)
{
    const auto time = localTime(10, 0, 0, 0);
    const LogPrinter printer({.stackDepth = 5}, time);
    // Two frames are fewer than the depth limit, so both are printed.
    const QStringList lines = stripped(
        printer.render({LogLevel::Error, QStringLiteral("Copy failed"), QStringLiteral("disk full"), numberedTrace(2), time}));
    const QStringList expected{
        Top,
        QStringLiteral("│ disk full"),
        Middle,
        QStringLiteral("│ #0   caller0() + 0x10"),
        QStringLiteral("│ #1   caller1() + 0x10"),
        Middle,
        QStringLiteral("│ 10:00:00.000 (+0:00:00.000000)"),
        Middle,
        QStringLiteral("│ ⛔ Copy failed"),
        Bottom,
    };
    EXPECT_EQ(lines, expected);
}

TEST(LogPrinterTest, FrameCountFollowsTheDepthOfTheEntryKind)
{
    struct Case
    {
        const char *name;
        int stackDepth;
        bool withError;
        int framesInTrace;
        int expectedFrames;
    };
    // The error depth is not set here, so its default of 8 applies: ten frames with an error give
    // 8, whether the level depth is 0 or 5.
    const Case cases[] = {
        {"no depth, no error", 0, false, 10, 0},
        {"depth 5 cuts the trace", 5, false, 10, 5},
        {"depth 5, shorter trace", 5, false, 3, 3},
        {"error uses the error depth", 0, true, 10, 8},
        {"error depth wins over level depth", 5, true, 10, 8},
        {"empty trace prints no section", 5, false, 0, 0},
    };
    const auto time = localTime(10, 0, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LogPrinter printer({.stackDepth = c.stackDepth}, time);
        const std::optional<QString> error = c.withError ? std::optional(QStringLiteral("boom")) : std::nullopt;
        const QStringList lines =
            stripped(printer.render({LogLevel::Error, QStringLiteral("m"), error, numberedTrace(c.framesInTrace), time}));
        const QStringList frames = framesOf(lines);
        ASSERT_EQ(frames.size(), c.expectedFrames);
        for (int i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], QStringLiteral("#%1   caller%1() + 0x10").arg(i));
        // One separator is always there between time and message, and the error and the stack
        // section add one each. An error with 8 frames thus gives three.
        const int middles = int(lines.count(Middle));
        EXPECT_EQ(middles, 1 + (c.withError ? 1 : 0) + (c.expectedFrames > 0 ? 1 : 0));
    }
}

TEST(LogPrinterTest, EmptyAndLoggingMachineryFramesAreLeftOutBeforeCounting)
{
    // The two logging frames and the blank one are removed before the depth of 2 is applied. The
    // save and tick frames remain, are numbered afresh from 0, and main falls to the limit.
    // Counting first would have spent the depth on the logging frame and the blank one.
    const StackTrace trace({QStringLiteral("LogService::e(QString const&) + 0x1"), QStringLiteral("   "),
                            QStringLiteral("OrderService::save() + 0x2"), QStringLiteral("LogPipeline::log(LogEntry const&) + 0x3"),
                            QStringLiteral("Scheduler::tick() + 0x4"), QStringLiteral("main + 0x5")});
    const auto time = localTime(10, 0, 0, 0);
    const LogPrinter printer({.stackDepth = 2}, time);
    const QStringList frames = framesOf(stripped(printer.render({LogLevel::Error, QStringLiteral("m"), {}, trace, time})));
    EXPECT_EQ(frames, (QStringList{QStringLiteral("#0   OrderService::save() + 0x2"),
                                   QStringLiteral("#1   Scheduler::tick() + 0x4")}));
}

} // namespace

// Outside the anonymous namespace: the frame of this test must be named in the stack.
TEST(LogPrinterTest, WithoutAStackTraceTheCallersStackIsPrinted)
{
    const auto time = localTime(10, 0, 0, 0);
    const LogPrinter printer({.stackDepth = 5}, time);
    // The entry has no trace, so the printer captures the running stack itself. Its own frames
    // must be left out, which makes this test function frame #0.
    const QStringList frames = framesOf(stripped(printer.render({LogLevel::Error, QStringLiteral("m"), {}, {}, time})));
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_LE(frames.size(), 5);
    EXPECT_TRUE(frames.first().startsWith(QLatin1String("#0   ")));
    EXPECT_TRUE(frames.first().contains(QLatin1String("WithoutAStackTraceTheCallersStackIsPrinted"))) << frames.first().toStdString();
    for (const QString &frame : frames)
        EXPECT_FALSE(frame.contains(QLatin1String("LogPrinter::"))) << frame.toStdString();
}
