/*
 * Runs the registration command on INI files in throwaway directories and checks exit code,
 * message lines and the file's exact bytes. Two tables of cases say what lies at the path
 * beforehand; runCommand() collects the lines the command passes to its two callbacks. A success
 * gives code 0 and one output line naming the file, a failure another code and one error line
 * naming it.
 */
#include "ui/app/register_vdds_command.h"

#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::runTask;

// The lines end in \n, but the blank line between two sections is \r\n. The files are compared
// byte by byte and opened without text translation, so this mix is part of what is expected.
const QByteArray Registered = "[KALTMARK_QUILLON]\n"
                              "NAME=quillon/ident\n"
                              "STAGES=134\n"
                              "VERSION=1.4\n"
                              "\r\n"
                              "[PVS]\n"
                              "NAME1=KALTMARK_QUILLON\n";

// A file that cannot be opened reads as empty, which matches none of the expected contents, so a
// missing file fails the comparison.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct CommandOutcome
{
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// The callbacks hold references to the local outcome. That holds because runTask() hands back the
// exit code, so the command has ended before this function returns.
CommandOutcome runCommand(const QString &registryFile)
{
    CommandOutcome outcome;
    outcome.exitCode = runTask(RegisterVddsCommand::run(
        registryFile, [&outcome](const QString &line) { outcome.out << line; },
        [&outcome](const QString &line) { outcome.err << line; }));
    return outcome;
}

struct RegisterCase
{
    const char *name;
    /// What lies at the registry's path before: nothing, or the file's bytes.
    std::optional<QByteArray> before;
    QByteArray after;
    // Tells a write ("ist jetzt in") from a file left alone ("ist bereits in"); the bytes of the
    // complete file are the same before and after and could not show it.
    const char *outPart;
};

TEST(RegisterVddsCommandTest, WritesTheRegistrationOnceAndLeavesACompleteFileAlone)
{
    // In the third case OTHER holds NAME1, so the new entry becomes NAME2, its section is appended
    // last and the sections gain blank lines between them. In the fourth, VERSION=1.0 turns into
    // 1.4 in its place and the rest stays, which gives the same bytes as a new file.
    const RegisterCase cases[] = {
        {"no file yet", std::nullopt, Registered, "ist jetzt in"},
        {"complete already", Registered, Registered, "ist bereits in"},
        // The imaging systems and other programs stay; only what is missing is added.
        {"other programs listed",
         QByteArray("[PVS]\nNAME1=OTHER\n[BVS]\nNAME1=XRAY\n[XRAY]\nNAME=X-Ray\n"),
         QByteArray("[PVS]\nNAME1=OTHER\nNAME2=KALTMARK_QUILLON\n\r\n[BVS]\nNAME1=XRAY\n\r\n[XRAY]\nNAME=X-Ray\n"
                    "\r\n[KALTMARK_QUILLON]\nNAME=quillon/ident\nSTAGES=134\nVERSION=1.4\n"),
         "ist jetzt in"},
        {"a wrong version corrected",
         QByteArray("[KALTMARK_QUILLON]\nNAME=quillon/ident\nSTAGES=134\nVERSION=1.0\n\r\n[PVS]\nNAME1=KALTMARK_QUILLON\n"),
         Registered, "ist jetzt in"},
    };
    for (const RegisterCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new directory for each case, so no case finds the file of the one before.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString registry = dir.filePath(QStringLiteral("vdds_mmi.ini"));
        if (testCase.before) {
            // The file closes at the end of this block, so its bytes are on disk before the
            // command reads them.
            QFile file(registry);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*testCase.before);
        }

        const CommandOutcome outcome = runCommand(registry);

        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(readBytes(registry), testCase.after);
        // ASSERT, because first() on an empty list is not allowed.
        ASSERT_EQ(outcome.out.size(), 1);
        EXPECT_TRUE(outcome.out.first().contains(QLatin1String(testCase.outPart))) << outcome.out.first().toStdString();
        EXPECT_TRUE(outcome.out.first().contains(registry));
        EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(RegisterVddsCommandTest, AFileThatCannotBeReadOrWrittenEndsWithAnErrorLine)
{
    struct FailureCase
    {
        const char *name;
        std::function<QString(const QTemporaryDir &)> prepare;
        const char *errPart;
    };
    const FailureCase cases[] = {
        // A directory cannot be read as a file, not even by root.
        {"unreadable",
         [](const QTemporaryDir &dir) {
             const QString path = dir.filePath(QStringLiteral("vdds_mmi.ini"));
             // Creates a directory under the registry file's own name.
             QDir().mkpath(path);
             return path;
         },
         "could not read"},
        // Nothing can be written into a folder that does not exist, not even by root.
        {"unwritable", [](const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("missing/vdds_mmi.ini")); },
         "could not write"},
    };
    for (const FailureCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString registry = testCase.prepare(dir);

        const CommandOutcome outcome = runCommand(registry);

        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(outcome.err.size(), 1);
        EXPECT_TRUE(outcome.err.first().contains(QLatin1String(testCase.errPart))) << outcome.err.first().toStdString();
        EXPECT_TRUE(outcome.err.first().contains(registry)) << outcome.err.first().toStdString();
        // Holds in both cases: the path is still a directory in one and still absent in the other.
        EXPECT_FALSE(QFileInfo(registry).isFile());
    }
}

} // namespace
