// Starts the real executable with options that answer on the console and end the program.
#include "ui/app/registry_file_guard.h"
#include "foundation/platform/data_layout.h"
#include "foundation/platform/vdds_registry_file.h"
#include "foundation/utils/ini_parser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// One run of the executable: the arguments it gets and the texts that must all occur somewhere in
// its standard output.
struct CommandLineCase
{
    QStringList arguments;
    QStringList expectedParts;
};

TEST(VelmoraCommandLineTest, AnswersThroughThePipeItWasGivenAndEnds)
{
    // The compiler joins the two literals, so VELMORA_VERSION has to be defined as a string
    // literal.
    const QString version = QStringLiteral("Velmora " VELMORA_VERSION);
    const QStringList help{QStringLiteral("--help"), QStringLiteral("--version"),
                           QStringLiteral("Velmora verbindet die Praxisverwaltung")};
    const CommandLineCase cases[] = {
        {{QStringLiteral("--version")}, {version}},
        {{QStringLiteral("-v")}, {version}},
        {{QStringLiteral("--help")}, help},
        {{QStringLiteral("-h")}, help},
        // An option it does not know neither ends it with an error nor hides the known ones.
        {{QStringLiteral("--unbekannt"), QStringLiteral("--version")}, {version}},
    };

    for (const CommandLineCase &testCase : cases) {
        SCOPED_TRACE(testCase.arguments.join(QLatin1Char(' ')).toStdString());
        // A new folder for each case, so that a data directory left by one run cannot be mistaken
        // for the work of another.
        QTemporaryDir dataHome;
        ASSERT_TRUE(dataHome.isValid());
        QProcess velmora;
        // Starts from the inherited environment, because the executable may need it to find its
        // libraries; only the data location and the Qt platform are replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Where the data directory would appear: XDG_DATA_HOME on Linux, LOCALAPPDATA on Windows.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        env.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(dataHome.path()));
        // Lets the program run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        velmora.setProcessEnvironment(env);
        velmora.start(QStringLiteral(VELMORA_EXECUTABLE), testCase.arguments);
        const bool finished = velmora.waitForFinished(30000);
        // A program that ignored the option would keep running, so it is ended here, before the
        // assertion below leaves the test.
        if (!finished) {
            velmora.kill();
            velmora.waitForFinished(5000);
        }
        ASSERT_TRUE(finished);
        EXPECT_EQ(velmora.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(velmora.exitCode(), 0);
        const QString output = QString::fromUtf8(velmora.readAllStandardOutput());
        for (const QString &part : testCase.expectedParts)
            EXPECT_TRUE(output.contains(part)) << output.toStdString();
        // It answered before touching the practice's data.
        EXPECT_FALSE(QDir(dataHome.filePath(QStringLiteral("Velmora"))).exists());
    }
}

// What a run left behind. The defaults describe a run that did not finish, so runVelmora can
// return them untouched after a timeout.
struct Ended
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the executable to its end with its data below `dataHome`. It waits at most 30 s; after
// that, or if the program could not be started, `finished` stays false and both texts stay empty.
// Callers check `finished` first, since exit code -1 also stands for a crash.
Ended runVelmora(const QString &dataHome, const QStringList &arguments)
{
    QProcess velmora;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(dataHome));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    velmora.setProcessEnvironment(env);
    velmora.start(QStringLiteral(VELMORA_EXECUTABLE), arguments);
    Ended ended;
    ended.finished = velmora.waitForFinished(30000);
    if (!ended.finished) {
        velmora.kill();
        velmora.waitForFinished(5000);
        return ended;
    }
    // QProcess::exitCode means something only after a normal exit.
    ended.exitCode = velmora.exitStatus() == QProcess::NormalExit ? velmora.exitCode() : -1;
    ended.out = QString::fromLocal8Bit(velmora.readAllStandardOutput());
    ended.err = QString::fromLocal8Bit(velmora.readAllStandardError());
    return ended;
}

// True when the registry names the program in its PVS list and its own section carries the
// expected name, stages and version. Both are needed: an entry in the list without the section, or
// the section alone, does not count.
bool holdsRegistration(const IniDocument &registry)
{
    const IniDocument::Entries listed = registry.entries(QStringLiteral("PVS"));
    // Only the value is compared, because the key depends on which other entries the list already
    // holds.
    const bool inPvs = std::any_of(listed.cbegin(), listed.cend(),
                                   [](const auto &entry) { return entry.second == QLatin1String("KALTMARK_QUILLON"); });
    const QString own = QStringLiteral("KALTMARK_QUILLON");
    return inPvs && registry.value(own, QStringLiteral("NAME")) == QStringLiteral("quillon/ident")
        && registry.value(own, QStringLiteral("STAGES")) == QStringLiteral("134")
        && registry.value(own, QStringLiteral("VERSION")) == QStringLiteral("1.4");
}

// Runs the registration twice against the same registry file, then looks for traces of a full
// start in the data directory.
TEST(VelmoraCommandLineTest, RegisterVddsWritesTheRegistrationAndStartsNothingElse)
{
    // Declared before the registry guard, so it is destroyed after it: the guard does its work
    // while the folder still exists.
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    const QString dataDirectory = QDir(dataHome.path()).filePath(QStringLiteral("Velmora"));
    // On Windows the one C:\Windows\vdds_mmi.ini of the machine: put back as it was.
    const app_testing::RegistryFileGuard registry(VddsRegistryFile::path(DataLayout(dataDirectory)));

    // The second run meets the entry written by the first and has to succeed in the same way, with
    // the registration still complete afterwards.
    for (const char *run : {"first", "second"}) {
        SCOPED_TRACE(run);
        const Ended ended = runVelmora(dataHome.path(), {QStringLiteral("--register-vdds")});
        ASSERT_TRUE(ended.finished);
        EXPECT_EQ(ended.exitCode, 0) << ended.err.toStdString();
        EXPECT_TRUE(ended.out.contains(QStringLiteral("eingetragen"))) << ended.out.toStdString();
        // Opened anew in each round and only after the program has ended, so the bytes are the
        // ones that run left.
        QFile file(registry.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(holdsRegistration(IniParser::parseBytes(file.readAll())));
    }
    // Neither the order store, the log nor the lock of a running program.
    for (const char *name : {"lumora4.db", "logs", "velmora.lock", "temp"})
        EXPECT_FALSE(QFileInfo::exists(QDir(dataDirectory).filePath(QLatin1String(name)))) << name;
}

TEST(VelmoraCommandLineTest, RegisterVddsThatCannotReadTheRegistryEndsWithAnErrorLine)
{
#ifdef Q_OS_WIN
    // Skipping returns from the test at once, before a directory is put in the registry file's
    // place.
    GTEST_SKIP() << "the registry file is the machine's C:\\Windows\\vdds_mmi.ini, which the test must not spoil";
#endif
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    const QString dataDirectory = QDir(dataHome.path()).filePath(QStringLiteral("Velmora"));
    const QString registry = VddsRegistryFile::path(DataLayout(dataDirectory));
    // A directory in the file's place cannot be read, not even by root.
    ASSERT_TRUE(QDir().mkpath(registry));

    const Ended ended = runVelmora(dataHome.path(), {QStringLiteral("--register-vdds")});

    ASSERT_TRUE(ended.finished);
    EXPECT_NE(ended.exitCode, 0);
    // The line has to name the path, so that the reader knows which file to look at.
    EXPECT_TRUE(ended.err.contains(QStringLiteral("could not read ") + registry)) << ended.err.toStdString();
    // One line break means one line of error output: a second message or a library warning on this
    // channel would fail the test.
    EXPECT_EQ(ended.err.count(QLatin1Char('\n')), 1) << ended.err.toStdString();
}

} // namespace
