/*
 * Checks how a licence folder is read: index.txt gives file name, component and licence per line,
 * separated by tabs, and each named file supplies the text. One bad line or missing file fails the
 * whole read with a message that points to it. Every case builds its own temporary folder, so no
 * files carry over from one to the next.
 */
#include "ui/features/settings/license_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

struct Expected
{
    QString component;
    QString licence;
    QString text;
};

TEST(LicenseFolderTest, ReadsTheComponentsInTheOrderOfTheIndexOrSaysWhatIsWrong)
{
    struct Case
    {
        const char *description;
        // Kept apart from an empty array, which would be an index that exists but names nothing;
        // the two expect different messages.
        std::optional<QByteArray> index; // none: no index.txt
        std::vector<Expected> expected;  // empty: the read fails
        const char *errorPart = "";
    };
    // Line numbers in messages count from 1. In "qt.txt\t\tLGPL-3.0" the empty middle field must
    // survive the split, so that the name is found missing instead of the licence sliding into its
    // place.
    const Case cases[] = {
        {"Windows line ends, UTF-8, in the index's order",
         QByteArray("qt.txt\tQt 6.4.2\tLGPL-3.0\r\nqcoro.txt\tQCoro 0.8.0\tMIT\r\n"),
         {{"Qt 6.4.2", "LGPL-3.0", "Qt Copyright\nLGPL text\n"},
          {"QCoro 0.8.0", "MIT", QString::fromUtf8("Daniel Vrátil\n")}}},
        {"blank lines and padding around the fields",
         QByteArray("\n  \nqcoro.txt\t QCoro \t MIT \n\n"),
         {{"QCoro", "MIT", QString::fromUtf8("Daniel Vrátil\n")}}},
        {"no index", std::nullopt, {}, "index.txt"},
        {"an empty index", QByteArray("\r\n\r\n"), {}, "names no component"},
        {"a line without a licence", QByteArray("qt.txt\tQt 6.4.2\tLGPL-3.0\nqcoro.txt\tQCoro\n"), {}, "line 2"},
        {"a line without a name", QByteArray("qt.txt\t\tLGPL-3.0\n"), {}, "line 1"},
        {"a file outside the folder", QByteArray("../secret.txt\tSecret\tnone\n"), {}, "line 1"},
        {"a file given with a folder", QByteArray("sub\\qt.txt\tQt\tLGPL-3.0\n"), {}, "line 1"},
        {"a text that is missing", QByteArray("qt.txt\tQt\tLGPL-3.0\ngone.txt\tGone\tMIT\n"), {}, "gone.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("licenses"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // A real file beside the folder, so "../secret.txt" could be opened. The case then proves
        // that the name itself is refused, not that the file was missing.
        write(root.filePath(QStringLiteral("secret.txt")), "not a licence");
        write(folder + QStringLiteral("/qt.txt"), "Qt Copyright\r\nLGPL text\r\n");
        write(folder + QStringLiteral("/qcoro.txt"), QString::fromUtf8("Daniel Vrátil\n").toUtf8());
        if (c.index)
            write(folder + QStringLiteral("/index.txt"), *c.index);

        const Result<QList<LicenseText>> read = LicenseFolder(folder).read();

        if (c.expected.empty()) {
            ASSERT_TRUE(read.isErr());
            EXPECT_TRUE(read.error().message().contains(QString::fromUtf8(c.errorPart)))
                << read.error().message().toStdString();
            // A failed read has no list to compare, so the checks below are skipped.
            continue;
        }
        ASSERT_TRUE(read.isOk()) << read.error().message().toStdString();
        // Must hold before the loop, which indexes both lists by the same position.
        ASSERT_EQ(read.value().size(), qsizetype(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(read.value()[qsizetype(i)].component, c.expected[i].component);
            EXPECT_EQ(read.value()[qsizetype(i)].licence, c.expected[i].licence);
            EXPECT_EQ(read.value()[qsizetype(i)].text, c.expected[i].text);
        }
    }
}

TEST(LicenseFolderTest, AnUnknownFolderIsNotLookedForInTheWorkingDirectory)
{
    // Qt takes an empty path for the current directory. A complete licence folder is therefore
    // placed there: a read that fell through to it would succeed and be caught.
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("index.txt")), "qt.txt\tQt\tLGPL-3.0\n");
    write(dir.filePath(QStringLiteral("qt.txt")), "Qt");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const Result<QList<LicenseText>> read = LicenseFolder(QString()).read();
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the temporary folder is deleted. Later tests would otherwise start in a folder that
    // is gone.
    QDir::setCurrent(previous);
    EXPECT_TRUE(read.isErr());
}

TEST(LicenseFolderTest, LiesBesideTheExecutable)
{
    // The result has one slash before "licenses", whether or not the given directory ends in one.
    EXPECT_EQ(LicenseFolder::besideExecutable(QStringLiteral("C:/Program Files/Velmora")),
              QStringLiteral("C:/Program Files/Velmora/licenses"));
    EXPECT_EQ(LicenseFolder::besideExecutable(QStringLiteral("/opt/velmora/")), QStringLiteral("/opt/velmora/licenses"));
}

} // namespace
