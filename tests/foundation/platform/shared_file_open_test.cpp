/*
 * Checks on real temporary files that handles opened through SharedFileOpen leave other users of
 * the file free to rename, delete or append to it. The tests keep such a handle open while a
 * second access changes the file, then compare bytes. Failed opens must return an error and leave
 * the QFile closed.
 */
#include "foundation/platform/shared_file_open.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The local QFile closes on return, which flushes the content before a test opens the path again.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

TEST(SharedFileOpenTest, TheWriterMayMoveOrDeleteTheFileWhileItIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("exchange.ini"));
    ASSERT_TRUE(writeFile(path, "[PATIENT]\r\n"));

    QFile reading;
    ASSERT_TRUE(SharedFileOpen::forReading(reading, path).isOk());
    // Four of the 11 bytes are taken here, so the later readAll() must yield the other seven from
    // the renamed file, not the new one.
    EXPECT_EQ(reading.read(4), "[PAT");

    // Moved away and a new file written in its place while the first is still being read.
    // (Renaming another file over it is refused on Windows while any handle is open.)
    EXPECT_TRUE(QFile::rename(path, path + QStringLiteral(".old")));
    ASSERT_TRUE(writeFile(path, "[STATUS]\r\nREADY=1\r\n"));
    EXPECT_EQ(reading.readAll(), "IENT]\r\n");

    QFile again;
    ASSERT_TRUE(SharedFileOpen::forReading(again, path).isOk());
    EXPECT_TRUE(QFile::remove(path));
    EXPECT_EQ(again.readAll(), "[STATUS]\r\nREADY=1\r\n");
}

TEST(SharedFileOpenTest, AMissingFileOrAFolderFailsWithTheSystemsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder exists but cannot be read as a file, so it must fail just as the missing path
    // does.
    for (const QString &path : {dir.filePath(QStringLiteral("missing.ini")), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        QFile file;
        const Result<void> opened = SharedFileOpen::forReading(file, path);
        ASSERT_TRUE(opened.isErr());
        EXPECT_FALSE(opened.error().message().isEmpty());
        EXPECT_FALSE(file.isOpen());
    }
}

TEST(SharedFileOpenTest, AppendsLandAtTheEndAlsoAfterAnotherWriterAppended)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("logs/lumora4.log"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("logs"))));
    ASSERT_TRUE(writeFile(path, "first\n"));

    QFile log;
    ASSERT_TRUE(SharedFileOpen::forAppending(log, path).isOk());
    ASSERT_EQ(log.write("second\n"), 7);
    {
        // A handle that kept its own offset would next write at byte 13 and overwrite this text;
        // appending must find the current end.
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Append));
        other.write("from another writer\n");
    }
    ASSERT_EQ(log.write("third\n"), 6);
    // The folder's file may be renamed away while the log holds it (rotation by another tool).
    EXPECT_TRUE(QFile::rename(path, path + QStringLiteral(".1")));
    log.close();

    QFile written(path + QStringLiteral(".1"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "first\nsecond\nfrom another writer\nthird\n");
}

} // namespace
