/*
 * Checks how the text of a log file becomes the lines to show. LogLines::fromText splits the text,
 * keeps the newest 500 lines and sets truncated when older ones were dropped. LogLines::read does
 * this for a file: a missing one gives no lines, while a path that cannot be read gives a single
 * line with the reason.
 */
#include "ui/features/admin/log_lines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both ends are included, so numbered(701, 1200) gives 500 lines.
QStringList numbered(int first, int last)
{
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    return lines;
}

// A final break ends the last line and opens no new one: "a\nb\n" gives two lines, and "\n" alone
// gives one empty line. Of 1200 lines the first 700 are dropped.
TEST(LogLinesTest, SplitsTextAndKeepsTheNewestLines)
{
    const struct
    {
        const char *name;
        QString text;
        QStringList lines;
        bool truncated;
    } cases[] = {
        {"empty", QString(), {}, false},
        {"one line without break", QStringLiteral("a"), {QStringLiteral("a")}, false},
        {"final break adds nothing", QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b")}, false},
        {"only a break", QStringLiteral("\n"), {QString()}, false},
        {"inner empty line kept", QStringLiteral("a\n\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}, false},
        {"CR LF", QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}, false},
        {"exactly 500", numbered(1, 500).join(QLatin1Char('\n')) + QLatin1Char('\n'), numbered(1, 500), false},
        {"501", numbered(1, 501).join(QLatin1Char('\n')) + QLatin1Char('\n'), numbered(2, 501), true},
        {"1200 without final break", numbered(1, 1200).join(QLatin1Char('\n')), numbered(701, 1200), true},
    };
    for (const auto &c : cases) {
        const LogLines result = LogLines::fromText(c.text);
        EXPECT_EQ(result.lines, c.lines) << c.name;
        EXPECT_EQ(result.truncated, c.truncated) << c.name;
    }
}

TEST(LogLinesTest, ReadsUtf8AndTellsWhyAFileCannotBeRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("velmora.log"));

    // Has to run before the file is written below, as it covers the missing file.
    const LogLines missing = LogLines::read(file);
    EXPECT_TRUE(missing.lines.isEmpty());
    EXPECT_FALSE(missing.truncated);

    QFile output(file);
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    output.write(QStringLiteral("Größe ⚠️\nÄnderung\n").toUtf8());
    // Closing flushes QFile's buffer, so the read below finds the whole text.
    output.close();
    EXPECT_EQ(LogLines::read(file).lines,
              QStringList({QStringLiteral("Größe ⚠️"), QStringLiteral("Änderung")}));

    // A folder where the file should be cannot be read even by root.
    const QString blocked = folder.filePath(QStringLiteral("blocked.log"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("blocked.log")));
    const LogLines failed = LogLines::read(blocked);
    ASSERT_EQ(failed.lines.size(), 1);
    EXPECT_TRUE(failed.lines.constFirst().startsWith(QStringLiteral("Fehler beim Lesen: ")));
    // The reason itself comes from the system and may differ, so the test only asks that something
    // follows the prefix.
    EXPECT_GT(failed.lines.constFirst().size(), QStringLiteral("Fehler beim Lesen: ").size());
    EXPECT_FALSE(failed.truncated);
}

} // namespace
