/*
 * Checks FileOutput, which takes rendered log lines, removes their colour sequences and writes
 * them to a file as UTF-8. The order is init, then write, then flush before the file is read.
 * Failures come back as error results, and a failed write may show up only on a later call.
 */
#include "foundation/log/file_output.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FileOutputTest, StripAnsiRemovesEveryEscapeSequence)
{
    // The third case ends its sequences with m, m and K, so a letter other than m must end one
    // too. The fourth has no digits at all.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("\x1B[38;5;196m│ ⛔ failed\x1B[0m"), QStringLiteral("│ ⛔ failed")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("a\x1B[1mb\x1B[0;31mc\x1B[Kd"), QStringLiteral("abcd")},
        {QStringLiteral("\x1B[m"), QString()},
        // Not escape sequences: no escape character, or no letter at the end.
        {QStringLiteral("[38;5;12m"), QStringLiteral("[38;5;12m")},
        {QStringLiteral("\x1B[12"), QStringLiteral("\x1B[12")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(FileOutput::stripAnsi(input), expected) << input.toStdString();
}

TEST(FileOutputTest, WritesUncolouredUtf8LinesEachEndedByALineBreak)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.log"));
    FileOutput output(path);
    ASSERT_TRUE(output.init().isOk());

    ASSERT_TRUE(output.write({QStringLiteral("\x1B[38;5;12m┌──\x1B[0m"), QStringLiteral("\x1B[38;5;12m│ 💡 Größe\x1B[0m")}).isOk());
    ASSERT_TRUE(output.write({QStringLiteral("│ 🐛 second entry")}).isOk());
    output.flush();

    // Comparing bytes fixes both the UTF-8 encoding and the single \n at each line end.
    EXPECT_EQ(readAll(path), QStringLiteral("┌──\n│ 💡 Größe\n│ 🐛 second entry\n").toUtf8());
}

TEST(FileOutputTest, InitFailsWhenTheFileCannotBeOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path of an existing folder cannot be opened as a file for writing.
    FileOutput output(dir.path());
    const Result<void> ready = output.init();
    ASSERT_TRUE(ready.isErr());
    // Writing after a failed init must give an error that names the path.
    const Result<void> written = output.write({QStringLiteral("x")});
    ASSERT_TRUE(written.isErr());
    EXPECT_TRUE(written.error().message().contains(dir.path())) << written.error().message().toStdString();
}

TEST(FileOutputTest, AWriteFailureSurfacesOnALaterWrite)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full on this system";
    FileOutput output(QStringLiteral("/dev/full"));
    ASSERT_TRUE(output.init().isOk());
    // This succeeds because the lines are only handed over here. The flush forces the attempt on
    // the full device, and the next write brings back its failure.
    EXPECT_TRUE(output.write({QStringLiteral("lost")}).isOk());
    output.flush();
    const Result<void> next = output.write({QStringLiteral("next")});
    ASSERT_TRUE(next.isErr()) << "the failed write was not reported";
    EXPECT_TRUE(next.error().message().contains(QLatin1String("/dev/full"))) << next.error().message().toStdString();
}

} // namespace
