/*
 * Checks how image files enter the image store and how they are removed. copyIn() runs on files in
 * a temporary folder and is judged by the bytes at the target and by the absence of the `.part`
 * name it must not leave behind. deleteFiles() is judged by the deletion it reports and by what
 * remains on disk.
 */
#include "workflow/image_store.h"

#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

TEST(ImageStoreTest, TemporaryCopyNamesAreRecognised)
{
    const QString target = QStringLiteral("/data/images/0b7e.jpg");
    EXPECT_EQ(ImageStore::temporaryCopyPath(target), QStringLiteral("/data/images/0b7e.jpg.part"));
    EXPECT_TRUE(ImageStore::isTemporaryCopy(ImageStore::temporaryCopyPath(target)));
    EXPECT_FALSE(ImageStore::isTemporaryCopy(target));
    // The suffix is matched with its case, so a file that ends in capitals is not taken for an
    // unfinished copy.
    EXPECT_FALSE(ImageStore::isTemporaryCopy(QStringLiteral("x.PART")));
}

// A file that cannot be opened gives an empty array, just as an empty file does. The tests
// therefore compare with content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure marks
// the test as failed but does not stop the caller.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class ImageStoreCopyTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(ImageStoreCopyTest, CopiesLargeFilesWholeAndLeavesNoTemporaryName)
{
    // Several chunks and a ragged end.
    QByteArray bytes;
    // 3 MiB and 17 bytes, 3145745 in all. The pattern repeats after 251 bytes, a prime, so it does
    // not line up with blocks of a power of two: a block lost, doubled or out of place changes the
    // content.
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        bytes.append(char(i * 31 % 251));
    writeAll(path(QStringLiteral("export.dcm")), bytes);

    const Result<void> copied = runTask(ImageStore::copyIn(path(QStringLiteral("export.dcm")), path(QStringLiteral("key.dcm"))));

    // The streamed text is evaluated when the assertion fails and not otherwise, so error() is not
    // called on a success.
    ASSERT_TRUE(copied.isOk()) << copied.error().message().toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("key.dcm"))), bytes);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("key.dcm.part"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("export.dcm"))));
}

TEST_F(ImageStoreCopyTest, ReplacesAnExistingTarget)
{
    writeAll(path(QStringLiteral("new.jpg")), "new image");
    // Longer than the new content, so a copy that wrote over the old bytes without shortening the
    // file would leave a tail and fail the comparison.
    writeAll(path(QStringLiteral("key.jpg")), "an older and longer image");
    ASSERT_TRUE(runTask(ImageStore::copyIn(path(QStringLiteral("new.jpg")), path(QStringLiteral("key.jpg")))).isOk());
    EXPECT_EQ(readAll(path(QStringLiteral("key.jpg"))), QByteArray("new image"));
}

TEST_F(ImageStoreCopyTest, AFailedCopyLeavesTheTargetAndNoTemporaryFile)
{
    writeAll(path(QStringLiteral("key.jpg")), "kept");
    const Result<void> missingSource =
        runTask(ImageStore::copyIn(path(QStringLiteral("missing.jpg")), path(QStringLiteral("key.jpg"))));
    ASSERT_TRUE(missingSource.isErr());
    EXPECT_TRUE(missingSource.error().message().contains(QStringLiteral("missing.jpg")));
    EXPECT_EQ(readAll(path(QStringLiteral("key.jpg"))), QByteArray("kept"));

    // A folder in the target's place cannot be replaced by a file.
    writeAll(path(QStringLiteral("source.jpg")), "image");
    // The inner folder keeps `taken.jpg` from being empty, so it cannot be cleared away as an
    // empty folder either.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("taken.jpg/inside"))));
    const Result<void> blocked =
        runTask(ImageStore::copyIn(path(QStringLiteral("source.jpg")), path(QStringLiteral("taken.jpg"))));
    ASSERT_TRUE(blocked.isErr());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("taken.jpg.part"))));
    EXPECT_TRUE(QDir(path(QStringLiteral("taken.jpg/inside"))).exists());
}


TEST_F(ImageStoreCopyTest, DeletingFilesOfRowsReportsWhatStays)
{
    writeAll(path(QStringLiteral("a.png")), "a");
    writeAll(path(QStringLiteral("b.png")), "b");
    // A folder in place of an image file cannot be deleted as a file.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("locked.png")));
    // Builds an image row with nothing but its path set, or with no path at all for std::nullopt.
    const auto row = [this](std::optional<QString> name) {
        Mmo image;
        if (name)
            image.filePath = path(*name);
        return image;
    };
    // The deletable b.png stands behind the folder, so the loop has to go on after a failure to
    // reach it.
    const QList<Mmo> rows{row(QStringLiteral("a.png")), row(std::nullopt), row(QStringLiteral("gone.png")),
                          row(QStringLiteral("locked.png")), row(QStringLiteral("b.png"))};

    const ImageStore::Deletion deletion = ImageStore::deleteFiles(rows);
    // Five rows give two deletions and one failure. The row without a path and the file that is
    // already gone appear in neither result.
    EXPECT_EQ(deletion.deleted, 2);
    EXPECT_EQ(deletion.failed, QStringList({path(QStringLiteral("locked.png"))}));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.png"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("b.png"))));
}

} // namespace
