/*
 * Checks FileSink, which appends byte blocks to a file in the order they were added. Blocks are
 * queued, so a test must flush or destroy the sink before it reads the file. Write failures do not
 * come back from add; they are kept until takeFailure collects them.
 */
#include "foundation/log/file_sink.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FileSinkTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("sink.log")); }

    // GoogleTest builds a new fixture for each test, so the sink file is missing at every start.
    QTemporaryDir m_dir;
};

TEST_F(FileSinkTest, AppendsBehindExistingContentInCallOrder)
{
    {
        // The inner block closes this handle, which puts the old content on disk before the sink
        // opens the file.
        QFile existing(path());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old\n");
    }
    auto opened = FileSink::open(path());
    ASSERT_TRUE(opened.isOk()) << opened.error().message().toStdString();
    // A unique_ptr cannot be copied, so the result is turned into an rvalue to move the sink out.
    const std::unique_ptr<FileSink> sink = std::move(opened).value();

    QByteArray expected("old\n");
    for (int i = 0; i < 500; ++i) {
        const QByteArray line = QByteArray::number(i) + '\n';
        sink->add(line);
        expected += line;
    }
    sink->flush();
    EXPECT_EQ(readAll(path()), expected);
    EXPECT_FALSE(sink->takeFailure().has_value());
}

TEST_F(FileSinkTest, CreatesAMissingFile)
{
    ASSERT_FALSE(QFile::exists(path()));
    auto opened = FileSink::open(path());
    ASSERT_TRUE(opened.isOk());
    // Opening alone creates the file; nothing has been added yet.
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(FileSinkTest, ClosingWritesWhatIsStillQueued)
{
    auto opened = FileSink::open(path());
    ASSERT_TRUE(opened.isOk());
    std::unique_ptr<FileSink> sink = std::move(opened).value();
    QByteArray expected;
    for (int i = 0; i < 200; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + '\n';
        sink->add(line);
        expected += line;
    }
    // No flush comes before this, so the destructor itself has to write the queued lines.
    sink.reset();
    EXPECT_EQ(readAll(path()), expected);
}

TEST_F(FileSinkTest, OpeningADirectoryFails)
{
    const auto opened = FileSink::open(m_dir.path());
    ASSERT_TRUE(opened.isErr());
    EXPECT_TRUE(opened.error().message().contains(m_dir.path())) << opened.error().message().toStdString();
}

TEST_F(FileSinkTest, AFailedWriteIsReportedOnce)
{
    // A device that is always full makes every write fail.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full on this system";
    auto opened = FileSink::open(QStringLiteral("/dev/full"));
    ASSERT_TRUE(opened.isOk());
    const std::unique_ptr<FileSink> sink = std::move(opened).value();
    sink->add("lost\n");
    // The flush makes sure the write has been tried before the failure is asked for.
    sink->flush();
    const auto failure = sink->takeFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QLatin1String("/dev/full"))) << failure->toStdString();
    // Taking the failure also clears it, so the same one is not reported twice.
    EXPECT_FALSE(sink->takeFailure().has_value());
}

} // namespace
