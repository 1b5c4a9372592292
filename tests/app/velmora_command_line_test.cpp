// Starts the real executable with options that answer on the console and end the program.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CommandLineCase
{
    QStringList arguments;
    QStringList expectedParts;
};

TEST(VelmoraCommandLineTest, AnswersThroughThePipeItWasGivenAndEnds)
{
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
        QTemporaryDir dataHome;
        ASSERT_TRUE(dataHome.isValid());
        QProcess velmora;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Where the data directory would appear: XDG_DATA_HOME on Linux, LOCALAPPDATA on Windows.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        env.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(dataHome.path()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        velmora.setProcessEnvironment(env);
        velmora.start(QStringLiteral(VELMORA_EXECUTABLE), testCase.arguments);
        const bool finished = velmora.waitForFinished(30000);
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

} // namespace
