/*
 * Pins down what NativeRename::move does on a real file system: the file goes to its new name
 * whole, or it stays where it was. Three results are kept apart: Moved, InUse for a file that a
 * holder keeps open, and an error, as for a missing source or a target on another volume. The
 * tests look at both paths and at the bytes, since a copy would also leave the right name behind.
 */
#include "foundation/platform/native_rename.h"

#include "support/held_file.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives empty bytes for an unreadable file as well as for an empty one, so the tests check
// existence separately.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

TEST(NativeRenameTest, MovesAFileOrFailsLeavingTheSourceWhereItIs)
{
    struct Case
    {
        const char *name;
        bool sourceExists;
        QString target;
        bool succeeds;
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Case cases[] = {
        {"beside the source", true, QStringLiteral("outbox.dat.work"), true},
        {"into a missing folder", true, QStringLiteral("absent/outbox.dat.work"), false},
        {"missing source", false, QStringLiteral("outbox.dat.work"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath(QStringLiteral("outbox.dat"));
        const QString target = dir.filePath(c.target);
        // The cases share one directory: the first leaves a target behind that would make the
        // missing source case fail.
        QFile::remove(source);
        QFile::remove(target);
        if (c.sourceExists) {
            ASSERT_TRUE(writeFile(source, "M message bytes"));
        }

        const Result<NativeRename::Outcome> moved = NativeRename::move(source, target);

        // The condition is needed because this text is also built when a move succeeds
        // unexpectedly, and then there is no error to read.
        EXPECT_EQ(moved.isOk(), c.succeeds) << (moved.isErr() ? moved.error().message().toStdString() : "");
        if (moved.isOk()) {
            EXPECT_EQ(moved.value(), NativeRename::Outcome::Moved);
        }
        EXPECT_EQ(QFile::exists(target), c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(contentOf(target), "M message bytes");
        }
        EXPECT_EQ(QFile::exists(source), c.sourceExists && !c.succeeds);
        if (c.sourceExists && !c.succeeds) {
            EXPECT_EQ(contentOf(source), "M message bytes");
        }
    }
}

TEST(NativeRenameTest, AFileHeldOpenWithoutShareDeleteStaysInUseUntilItsHolderLetsGo)
{
    using testing_support::HeldFile;
    struct Case
    {
        const char *name;
        HeldFile::Sharing sharing;
        bool movesWhileHeld;
    };
#ifdef Q_OS_WIN
    // Windows refuses to rename a file that is open without share-delete; elsewhere an open file
    // can be renamed, so both cases expect Moved there.
    const bool shareModesApply = true;
#else
    const bool shareModesApply = false;
#endif
    const Case cases[] = {
        {"held without share-delete", HeldFile::Sharing::ReadWrite, !shareModesApply},
        {"held with share-delete", HeldFile::Sharing::ReadWriteDelete, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("outbox.dat"));
        const QString target = dir.filePath(QStringLiteral("outbox.dat.work"));
        HeldFile holder(source, c.sharing);
        ASSERT_TRUE(holder.isOpen());
        ASSERT_TRUE(holder.append("first"));

        const Result<NativeRename::Outcome> whileHeld = NativeRename::move(source, target);
        // A file in use comes back as an ok Result holding InUse, so a caller can tell it from a
        // failure and try again later.
        ASSERT_TRUE(whileHeld.isOk()) << whileHeld.error().message().toStdString();
        EXPECT_EQ(whileHeld.value(), c.movesWhileHeld ? NativeRename::Outcome::Moved : NativeRename::Outcome::InUse);
        EXPECT_EQ(QFile::exists(target), c.movesWhileHeld);
        EXPECT_EQ(QFile::exists(source), !c.movesWhileHeld);

        // The holder's later bytes land in the file wherever it is now.
        ASSERT_TRUE(holder.append(" second"));
        holder.close();
        // In the other case the source has already moved, and a second call would fail as it does
        // for a missing source.
        if (!c.movesWhileHeld) {
            const Result<NativeRename::Outcome> afterwards = NativeRename::move(source, target);
            ASSERT_TRUE(afterwards.isOk());
            EXPECT_EQ(afterwards.value(), NativeRename::Outcome::Moved);
        }
        EXPECT_FALSE(QFile::exists(source));
        // Both writes in one file show that the move kept the file itself: a copy made in between
        // would hold just "first".
        EXPECT_EQ(contentOf(target), "first second");
    }
}

TEST(NativeRenameTest, NeverCopiesOntoAnotherVolume)
{
    // QFile::rename copies and deletes here; a copy would lose bytes appended meanwhile.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString otherVolume = QStringLiteral("/dev/shm");
    // A rename within one device would succeed and prove nothing here, so the two folders must lie
    // on different devices.
    if (!QDir(otherVolume).exists() || QStorageInfo(otherVolume).device() == QStorageInfo(dir.path()).device())
        GTEST_SKIP() << "no second volume to rename across";
    QTemporaryDir shm(otherVolume + QStringLiteral("/velmora-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QString source = shm.filePath(QStringLiteral("outbox.dat"));
    const QString target = dir.filePath(QStringLiteral("outbox.dat.work"));
    ASSERT_TRUE(writeFile(source, "bytes"));

    EXPECT_TRUE(NativeRename::move(source, target).isErr());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(contentOf(source), "bytes");
}

} // namespace
