/*
 * Runs the process-wide LogService through its life: silent before initialize, writing to console
 * and file afterwards, and silent again after a reset. Its state is static and outlives a single
 * test, so the fixture resets it around each one and redirects the console into a list. File
 * checks flush first, because entries are handed over and written later. The tests also cover the
 * stack shown for each kind of entry, the rotation of a large log at start, and what a failed
 * initialize leaves behind.
 */
#include "foundation/log/log_service.h"

#include "foundation/log/file_output.h"
#include "foundation/log/log_printer.h"
#include "foundation/platform/data_layout.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// 5 × 1024 × 1024 bytes, the size from which a log is moved aside at start.
constexpr qint64 FiveMiB = 5'242'880;

// Gives the form a coloured console line must have; the file gets the same line without these
// codes.
QString paint(int colour, const QString &line)
{
    return QStringLiteral("\x1B[38;5;%1m").arg(colour) + line + QStringLiteral("\x1B[0m");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure too, so a test does not go on with a file of the wrong size.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Works on uncoloured lines only, as a colour code in front would hide the bar it looks for.
QStringList framesOf(const QStringList &lines)
{
    QStringList frames;
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("│ #")))
            frames << line.mid(2);
    }
    return frames;
}

// Asks the printer for its own markers, so the tests follow when that list changes.
bool namesLoggingMachinery(const QString &frame)
{
    const QStringList markers = LogPrinter::machineryMarkers();
    return std::any_of(markers.cbegin(), markers.cend(), [&frame](const QString &m) { return frame.contains(m); });
}

} // namespace

// The fixture and the tests stay outside the anonymous namespace so that the test
// functions keep exported names and show up in printed stacks.
class LogServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        resetAndCaptureConsole();
    }

    // The writer is installed after the reset, so the reset cannot undo it. Tests that run several
    // cases call this again for each one, because a second initialize without a reset changes
    // nothing.
    void resetAndCaptureConsole()
    {
        LogService::resetForTesting();
        m_console.clear();
        LogService::setConsoleWriterForTesting([this](const QString &line) { m_console << line; });
    }

    // The console writer refers to this fixture. Resetting makes the log silent before the fixture
    // is gone, so no later entry reaches a dead list.
    void TearDown() override { LogService::resetForTesting(); }

    // initialize gives a task, which is run here to its result so that the tests can stay
    // sequential.
    Result<void> initialize() { return testing_support::runTask(LogService::initialize(m_dir.path())); }
    // Worked out from the folder and not asked from LogService, whose logFile() is empty after a
    // reset.
    QString logPath() const { return DataLayout(m_dir.path()).logFile(); }

    /// The log file's lines once every handed-over entry is written.
    QStringList fileLines() const
    {
        LogService::flush();
        QString text = QString::fromUtf8(readAll(logPath()));
        // The break after the last line would otherwise add an empty element to the split.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        // Splitting an empty text would give a list with one empty string, so an empty file is
        // handled separately.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    QTemporaryDir m_dir;
    QStringList m_console;
};

TEST_F(LogServiceTest, WritesBeforeInitializeReachNeitherConsoleNorFile)
{
    EXPECT_FALSE(LogService::isInitialized());
    EXPECT_EQ(LogService::logFile(), QString());

    LogService::i(QStringLiteral("x"));
    LogService::d(QStringLiteral("x"));
    LogService::w(QStringLiteral("x"), QStringLiteral("error"));
    LogService::e(QStringLiteral("x"), QStringLiteral("error"), StackTrace({QStringLiteral("f()")}));
    LogService::flush();

    EXPECT_TRUE(m_console.isEmpty());
    // Logging alone must not create the folder; that is left to initialize.
    EXPECT_FALSE(QDir(m_dir.path()).exists(QStringLiteral("logs")));

    ASSERT_TRUE(initialize().isOk());
    // The file is still empty, so the early entries were dropped and not kept for later.
    EXPECT_TRUE(fileLines().isEmpty());
}

TEST_F(LogServiceTest, InitializeCreatesTheLogsFolderWithMissingParents)
{
    // Neither a nor b exists yet, so both have to be created along with the logs folder.
    const QString dataDirectory = m_dir.filePath(QStringLiteral("a/b"));
    const Result<void> result = testing_support::runTask(LogService::initialize(dataDirectory));
    ASSERT_TRUE(result.isOk()) << result.error().message().toStdString();

    EXPECT_TRUE(LogService::isInitialized());
    EXPECT_EQ(LogService::logFile(), DataLayout(dataDirectory).logFile());
    EXPECT_TRUE(LogService::logFile().endsWith(QLatin1String("/a/b/logs/lumora4.log")));
    EXPECT_TRUE(QFile::exists(LogService::logFile()));
}

TEST_F(LogServiceTest, ConsoleGetsColouredLinesAndTheFileTheSameLinesUncoloured)
{
    ASSERT_TRUE(initialize().isOk());
    LogService::i(QStringLiteral("Velmora startup complete"));

    // A plain entry has five lines, with the message at index 3 after top, time and separator.
    ASSERT_EQ(m_console.size(), 5);
    for (const QString &line : m_console) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("\x1B[38;5;12m")) && line.endsWith(QStringLiteral("\x1B[0m")))
            << line.toStdString();
    }
    EXPECT_EQ(m_console[3], paint(12, QStringLiteral("│ 💡 Velmora startup complete")));

    // The expected lines come from the captured console output, so the changing clock and elapsed
    // texts need not be known.
    QStringList expected;
    for (const QString &line : m_console)
        expected << FileOutput::stripAnsi(line);
    EXPECT_EQ(fileLines(), expected);
    EXPECT_FALSE(readAll(logPath()).contains('\x1B'));
    EXPECT_TRUE(readAll(logPath()).endsWith("─\n"));
}

TEST_F(LogServiceTest, AConsoleLineReachesOnlyTheConsoleAsOnePlainLine)
{
    LogService::console(QStringLiteral("before"));
    EXPECT_TRUE(m_console.isEmpty());

    ASSERT_TRUE(initialize().isOk());
    LogService::console(QStringLiteral("GET /api/v1/health 200 0 ms"));
    LogService::i(QStringLiteral("an entry"));

    ASSERT_FALSE(m_console.isEmpty());
    // Equality shows that the line has neither colour nor box nor time.
    EXPECT_EQ(m_console.first(), QStringLiteral("GET /api/v1/health 200 0 ms"));
    const QStringList file = fileLines();
    EXPECT_FALSE(file.isEmpty());
    // The entry logged afterwards is in the file, so the missing line was really left out and is
    // not just waiting to be written.
    EXPECT_FALSE(file.join(QLatin1Char('\n')).contains(QStringLiteral("health")));
}

TEST_F(LogServiceTest, EachOperationWritesItsLevel)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> write;
        QString messageLine; // uncoloured
        int colour;          // -1: uncoloured
        bool printsStack;
    };
    // Without an error argument only e prints a stack here; the warning does so once it is given
    // an error, as a later test shows.
    const Case cases[] = {
        {"d", [](const QString &m) { LogService::d(m); }, QStringLiteral("│ 🐛 text"), -1, false},
        {"i", [](const QString &m) { LogService::i(m); }, QStringLiteral("│ 💡 text"), 12, false},
        {"w", [](const QString &m) { LogService::w(m); }, QStringLiteral("│ ⚠\uFE0F text"), 208, false},
        {"e", [](const QString &m) { LogService::e(m); }, QStringLiteral("│ ⛔ text"), 196, true},
    };
    ASSERT_TRUE(initialize().isOk());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_console.clear();
        c.write(QStringLiteral("text"));
        ASSERT_GE(m_console.size(), 5);
        // Counted from the end, because the stack section of e pushes the message further down
        // while the bottom border still follows it directly.
        const QString messageLine = m_console[m_console.size() - 2];
        EXPECT_EQ(messageLine, c.colour < 0 ? c.messageLine : paint(c.colour, c.messageLine));
        QStringList uncoloured;
        for (const QString &line : m_console)
            uncoloured << FileOutput::stripAnsi(line);
        EXPECT_EQ(!framesOf(uncoloured).isEmpty(), c.printsStack);
    }
}

TEST_F(LogServiceTest, AMultiLineMessageGivesOneMessageLinePerLine)
{
    ASSERT_TRUE(initialize().isOk());
    LogService::i(QStringLiteral("Cleanup finished\n3 orders removed"));
    const QStringList lines = fileLines();
    // Top, time, separator, two message lines and bottom make six.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[3], QStringLiteral("│ 💡 Cleanup finished"));
    EXPECT_EQ(lines[4], QStringLiteral("│ 💡 3 orders removed"));
}

TEST_F(LogServiceTest, WarningWithAnErrorPrintsTheErrorAndUpTo8FramesOfTheCall)
{
    ASSERT_TRUE(initialize().isOk());
    LogService::w(QStringLiteral("Could not delete file"), QStringLiteral("Exception: access denied"));

    const QStringList lines = fileLines();
    ASSERT_GE(lines.size(), 2);
    // The error section comes right below the top border, before stack, time and message.
    EXPECT_EQ(lines[1], QStringLiteral("│ Exception: access denied"));
    // No stack was passed in, so these frames come from the running call. The first must be this
    // test function and not a frame of the log itself.
    const QStringList frames = framesOf(lines);
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_LE(frames.size(), 8);
    EXPECT_TRUE(frames.first().startsWith(QLatin1String("#0   ")));
    EXPECT_TRUE(frames.first().contains(QLatin1String("WarningWithAnErrorPrintsTheErrorAndUpTo8FramesOfTheCall")))
        << frames.first().toStdString();
    for (const QString &frame : frames)
        EXPECT_FALSE(namesLoggingMachinery(frame)) << frame.toStdString();
}

TEST_F(LogServiceTest, ErrorWithoutAnErrorPrintsUpTo5FramesOfTheCurrentStack)
{
    ASSERT_TRUE(initialize().isOk());
    LogService::e(QStringLiteral("Processing loop failed"));

    const QStringList frames = framesOf(fileLines());
    ASSERT_FALSE(frames.isEmpty());
    // Without an error text the lower limit of 5 applies in place of 8.
    EXPECT_LE(frames.size(), 5);
    EXPECT_TRUE(frames.first().contains(QLatin1String("ErrorWithoutAnErrorPrintsUpTo5FramesOfTheCurrentStack")))
        << frames.first().toStdString();
    for (const QString &frame : frames)
        EXPECT_FALSE(namesLoggingMachinery(frame)) << frame.toStdString();
}

TEST_F(LogServiceTest, ErrorWithACaughtStackPrintsThatStack)
{
    // Twelve frames are more than both limits, so each entry must cut the trace.
    QStringList caught;
    for (int i = 0; i < 12; ++i)
        caught << QStringLiteral("frame%1()").arg(i);
    ASSERT_TRUE(initialize().isOk());

    LogService::e(QStringLiteral("Stage 4 failed"), QStringLiteral("Bad state: no file"), StackTrace(caught));
    LogService::e(QStringLiteral("Stage 3 failed"), std::nullopt, StackTrace(caught));

    const QStringList frames = framesOf(fileLines());
    // The first entry has an error and shows frames 0 to 7; the second has none and shows 0 to 4.
    // The file holds both, and numbering starts again at #0.
    QStringList expected;
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("#%1   frame%1()").arg(i);
    for (int i = 0; i < 5; ++i)
        expected << QStringLiteral("#%1   frame%1()").arg(i);
    EXPECT_EQ(frames, expected);
}

TEST_F(LogServiceTest, EntriesFollowEachOtherInCallOrderWithoutBlankLines)
{
    ASSERT_TRUE(initialize().isOk());
    const int count = 300;
    for (int i = 0; i < count; ++i)
        LogService::d(QStringLiteral("Patient %1 → DONE").arg(i));

    const QStringList lines = fileLines();
    // 300 entries of five lines are 1500 lines, so entry i starts at line i × 5 and a blank line
    // anywhere would shift the rest.
    ASSERT_EQ(lines.size(), count * 5);
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(lines[i * 5].startsWith(QStringLiteral("┌"))) << i;
        EXPECT_EQ(lines[i * 5 + 3], QStringLiteral("│ 🐛 Patient %1 → DONE").arg(i));
        EXPECT_TRUE(lines[i * 5 + 4].startsWith(QStringLiteral("└"))) << i;
    }
}

TEST_F(LogServiceTest, RotatesAtStartFromFiveMebibytes)
{
    struct Case
    {
        const char *name;
        qint64 size;
        std::optional<QByteArray> oldBackup;
        bool rotated;
    };
    // The limit is inclusive: one byte less stays, exactly 5 MiB moves. The last two cases show
    // that an old backup is replaced when the log rotates and left alone when it does not.
    const Case cases[] = {
        {"one byte short stays", FiveMiB - 1, std::nullopt, false},
        {"exactly 5 MiB is moved", FiveMiB, std::nullopt, true},
        {"larger is moved", FiveMiB + 100, std::nullopt, true},
        {"an old backup is replaced", FiveMiB, QByteArray("previous backup\n"), true},
        {"short file leaves the backup alone", 10, QByteArray("previous backup\n"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetAndCaptureConsole();
        QTemporaryDir dataDir;
        ASSERT_TRUE(dataDir.isValid());
        const DataLayout layout(dataDir.path());
        ASSERT_TRUE(QDir().mkpath(layout.logsDirectory()));
        const QString backupPath = layout.logFile() + QStringLiteral(".1");
        const QByteArray original(c.size, 'a');
        // The old log must be in place before initialize, since the size is checked at the start
        // and not while writing.
        ASSERT_TRUE(writeFile(layout.logFile(), original));
        if (c.oldBackup) {
            ASSERT_TRUE(writeFile(backupPath, *c.oldBackup));
        }

        ASSERT_TRUE(testing_support::runTask(LogService::initialize(dataDir.path())).isOk());
        LogService::i(QStringLiteral("after start"));
        LogService::flush();

        const QByteArray current = readAll(layout.logFile());
        const QByteArray entry = QStringLiteral("│ 💡 after start\n").toUtf8();
        if (c.rotated) {
            EXPECT_EQ(readAll(backupPath), original);
            EXPECT_TRUE(current.startsWith("┌")) << current.left(20).toStdString();
            // The new file holds one entry. Its three borders of 120 characters take 1080 bytes at
            // three bytes each, so 4096 leaves ample room and still excludes the old content.
            EXPECT_LT(current.size(), 4096);
        } else {
            EXPECT_TRUE(current.startsWith(original));
            // The corner character takes three bytes in UTF-8; finding it right behind the old
            // content shows that the entry was appended.
            EXPECT_EQ(current.mid(original.size(), 3), QByteArray("┌"));
            // Without rotation a backup exists only if the case put one there.
            EXPECT_EQ(QFile::exists(backupPath), c.oldBackup.has_value());
            if (c.oldBackup) {
                EXPECT_EQ(readAll(backupPath), *c.oldBackup);
            }
        }
        EXPECT_TRUE(current.contains(entry));
    }
}

TEST_F(LogServiceTest, ASecondInitializeNeitherRotatesNorReopens)
{
    ASSERT_TRUE(initialize().isOk());
    LogService::i(QStringLiteral("first"));
    LogService::flush();
    {
        // A second handle grows the open log beyond the limit, so a repeated rotation would show
        // as a .1 file. The block closes the handle before initialize is called again.
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(QByteArray(FiveMiB, 'a')), FiveMiB);
    }

    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    EXPECT_TRUE(initialize().isOk());
    // A different folder is accepted without an error but ignored: the log stays where it is and
    // nothing is created there.
    EXPECT_TRUE(testing_support::runTask(LogService::initialize(otherDir.path())).isOk());

    EXPECT_EQ(LogService::logFile(), logPath());
    EXPECT_FALSE(QFile::exists(logPath() + QStringLiteral(".1")));
    EXPECT_FALSE(QDir(otherDir.path()).exists(QStringLiteral("logs")));

    LogService::i(QStringLiteral("second"));
    const QStringList lines = fileLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[3], QStringLiteral("│ 💡 first"));
    // The filler has no line break, so the top border of the second entry hangs on its end. The
    // message is still the last line but one.
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("│ 💡 second"));
}

TEST_F(LogServiceTest, AFailedInitializeLeavesTheLogSilent)
{
    struct Case
    {
        const char *name;
        // Puts the obstacle in place and tells whether that worked, so that a case cannot pass
        // with its obstacle missing.
        std::function<bool(const DataLayout &)> prepare;
        QString messagePart;
    };
    const Case cases[] = {
        {"logs folder is a file", [](const DataLayout &l) { return writeFile(l.logsDirectory(), "x"); },
         QStringLiteral("log folder")},
        {"log file is a folder", [](const DataLayout &l) { return QDir().mkpath(l.logFile()); },
         QStringLiteral("open log file")},
        {"backup cannot be deleted",
         [](const DataLayout &l) {
             // The log has to reach 5 MiB, or no rotation would be tried. The backup path is a
             // folder with something inside, which cannot be deleted like a file.
             return QDir().mkpath(l.logsDirectory()) && writeFile(l.logFile(), QByteArray(FiveMiB, 'a')) &&
                    QDir().mkpath(l.logFile() + QStringLiteral(".1/inner"));
         },
         QStringLiteral("backup")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetAndCaptureConsole();
        QTemporaryDir dataDir;
        ASSERT_TRUE(dataDir.isValid());
        const DataLayout layout(dataDir.path());
        ASSERT_TRUE(QDir().mkpath(layout.root()));
        ASSERT_TRUE(c.prepare(layout));

        const Result<void> result = testing_support::runTask(LogService::initialize(dataDir.path()));
        ASSERT_TRUE(result.isErr());
        EXPECT_TRUE(result.error().message().contains(c.messagePart)) << result.error().message().toStdString();
        // The failure must leave no half-open state: not initialised, no path, and no console
        // output for the error logged next.
        EXPECT_FALSE(LogService::isInitialized());
        EXPECT_EQ(LogService::logFile(), QString());

        LogService::e(QStringLiteral("x"), QStringLiteral("y"));
        EXPECT_TRUE(m_console.isEmpty());
    }
}

TEST_F(LogServiceTest, ResetReturnsToTheUninitialisedState)
{
    ASSERT_TRUE(initialize().isOk());
    LogService::i(QStringLiteral("before reset"));
    LogService::resetForTesting();
    EXPECT_FALSE(LogService::isInitialized());
    EXPECT_EQ(LogService::logFile(), QString());
    // The reset closed the sink only after writing what it held.
    EXPECT_TRUE(readAll(logPath()).contains("│ 💡 before reset\n"));

    // Called again so that the console is captured after the reset; otherwise an empty list would
    // prove nothing.
    resetAndCaptureConsole();
    LogService::i(QStringLiteral("dropped"));
    EXPECT_TRUE(m_console.isEmpty());

    ASSERT_TRUE(initialize().isOk());
    LogService::i(QStringLiteral("after reset"));
    const QStringList lines = fileLines();
    // Two entries of five lines: the one from before the reset, kept because the file is appended
    // to, and the new one. Its message is at 5 + 3 = 8, and the dropped entry left no trace.
    EXPECT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[8], QStringLiteral("│ 💡 after reset"));
}
