/*
 * Checks which paths ForeignFile accepts as files belonging to another system. The test builds a
 * real directory tree with an own data directory, an exchange folder inside it and an export
 * folder outside, then asks refusal about each path: no value means the file may be taken, a text
 * names the reason against it.
 */
#include "foundation/platform/foreign_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

void writeFile(const QString &path)
{
    // Opening a file for writing does not create its folder. The ASSERT below ends this helper
    // alone, so the calling test runs on after a failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
}

} // namespace

TEST(ForeignFileTest, OnlyAPlainFileOutsideTheOwnDirectoryButItsExchangeFolderIsTaken)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath(QStringLiteral("Velmora"));
    const QString exchange = data + QStringLiteral("/temp");
    const QString outside = root.filePath(QStringLiteral("bvs/export"));
    writeFile(outside + QStringLiteral("/IMG1.png"));
    writeFile(data + QStringLiteral("/lumora4.db"));
    writeFile(data + QStringLiteral("/images/abc.png"));
    writeFile(exchange + QStringLiteral("/fake-bvs-export/IMG2.png"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/folder.png")));
    const ForeignFile rule(data, exchange);

    struct Case
    {
        const char *name;
        QString path;
        std::optional<QString> refusal;
    };
    // The .. case climbs two levels from bvs/export and enters the data directory, so comparing
    // the raw path prefix would miss it. A path with nothing there is not refused, and the data
    // directory itself is reported by its kind, not by its place.
    std::vector<Case> cases = {
        {"a plain file of the imaging system", outside + QStringLiteral("/IMG1.png"), std::nullopt},
        {"an export beside the exchange file", exchange + QStringLiteral("/fake-bvs-export/IMG2.png"), std::nullopt},
        {"nothing there", outside + QStringLiteral("/gone.png"), std::nullopt},
        {"the order store", data + QStringLiteral("/lumora4.db"), QStringLiteral("inside Velmora's data directory")},
        {"an image of the store", data + QStringLiteral("/images/abc.png"),
         QStringLiteral("inside Velmora's data directory")},
        {"the store reached through ..", outside + QStringLiteral("/../../Velmora/lumora4.db"),
         QStringLiteral("inside Velmora's data directory")},
        {"the data directory itself", data, QStringLiteral("a directory")},
        {"a directory", outside + QStringLiteral("/folder.png"), QStringLiteral("a directory")},
    };
#ifdef Q_OS_UNIX
    const QString fifo = outside + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    cases.push_back({"a pipe", fifo, QStringLiteral("not a regular file")});
    cases.push_back({"a device", QStringLiteral("/dev/null"), QStringLiteral("not a regular file")});
    const QString link = outside + QStringLiteral("/link.png");
    // The link lies outside the data directory but leads into it; the refusal names the link, not
    // the place of its target.
    ASSERT_TRUE(QFile::link(data + QStringLiteral("/lumora4.db"), link));
    cases.push_back({"a link to the store", link, QStringLiteral("a symbolic link")});
    const QString dangling = outside + QStringLiteral("/dangling.png");
    // QFile::exists follows links and would call this one absent, yet it is refused, unlike a path
    // with nothing there.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/nowhere"), dangling));
    cases.push_back({"a dangling link", dangling, QStringLiteral("a symbolic link")});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rule.refusal(c.path), c.refusal);
    }

    // Without a protected directory only the kind of file counts.
    EXPECT_EQ(ForeignFile().refusal(data + QStringLiteral("/lumora4.db")), std::nullopt);
    EXPECT_EQ(ForeignFile().refusal(outside + QStringLiteral("/folder.png")), QStringLiteral("a directory"));
}
