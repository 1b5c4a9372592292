/*
 * Exercises the temp folder service against a throwaway data directory, with real files whose
 * modification time is set back to give them an age. The service and the log hold static state, so
 * the fixture resets both around each test and starts the log first. The tests then run initialize
 * and cleanup as tasks and judge them by the result, the files left on disk and the log text.
 */
#include "workflow/temp_service.h"

#include "foundation/log/log_service.h"
#include "support/task_runner.h"
#include "support/log_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

using testing_support::logText;

class TempServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogService::resetForTesting();
        TempService::resetForTesting();
        ASSERT_TRUE(m_dataDir.isValid());
        ASSERT_TRUE(runTask(LogService::initialize(m_dataDir.path())).isOk());
    }
    void TearDown() override
    {
        // Runs before m_dataDir is destroyed and its directory deleted, so the next test starts
        // without a path into a removed folder.
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    QString tempPath(const QString &name) const { return QDir(m_dataDir.path()).filePath(QStringLiteral("temp/") + name); }

    // Must return void because ASSERT_TRUE does; a failed assertion leaves only this helper, not
    // the calling test.
    static void writeFile(const QString &path, qint64 ageSeconds)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The byte has to reach the file before its time is set, since a buffered write at close
        // would make the file look new again.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    }

    QTemporaryDir m_dataDir;
};

constexpr qint64 day = 24 * 60 * 60;

TEST_F(TempServiceTest, InitializeCreatesTheFolderOnceAndKeepsItsPath)
{
    ASSERT_TRUE(runTask(TempService::initialize(m_dataDir.path())).isOk());
    EXPECT_TRUE(TempService::isInitialized());
    // An empty name gives a path ending in "temp/"; chopping one character leaves the folder path
    // without its slash.
    EXPECT_EQ(TempService::tempDir(), tempPath(QString()).chopped(1));
    EXPECT_TRUE(QDir(TempService::tempDir()).exists());

    QTemporaryDir other;
    ASSERT_TRUE(runTask(TempService::initialize(other.path())).isOk());
    EXPECT_EQ(TempService::tempDir(), tempPath(QString()).chopped(1));
}

TEST_F(TempServiceTest, InitializeFailsWhenTheFolderCannotBeCreated)
{
    // A file where the data directory should be makes the folder impossible to create.
    const QString blocked = QDir(m_dataDir.path()).filePath(QStringLiteral("blocked"));
    writeFile(blocked, 0);
    const Result<void> result = runTask(TempService::initialize(blocked));
    EXPECT_TRUE(result.isErr());
    EXPECT_FALSE(TempService::isInitialized());
    // After a failed initialize, cleanup has no folder to work on and still succeeds.
    EXPECT_TRUE(runTask(TempService::cleanup()).isOk());
}

TEST_F(TempServiceTest, CleanupDeletesOnlyFilesOlderThanFourteenDays)
{
    ASSERT_TRUE(runTask(TempService::initialize(m_dataDir.path())).isOk());
    writeFile(tempPath(QStringLiteral("PATIENT1.INI")), 15 * day);
    writeFile(tempPath(QStringLiteral("MMOEXPORT2.INI")), 20 * day);
    writeFile(tempPath(QStringLiteral("recent.INI")), 13 * day);
    ASSERT_TRUE(QDir().mkpath(tempPath(QStringLiteral("sub"))));
    // At 30 days this is the oldest file, yet it must survive because cleanup stays out of
    // subfolders.
    writeFile(tempPath(QStringLiteral("sub/old.INI")), 30 * day);

    ASSERT_TRUE(runTask(TempService::cleanup()).isOk());

    EXPECT_FALSE(QFile::exists(tempPath(QStringLiteral("PATIENT1.INI"))));
    EXPECT_FALSE(QFile::exists(tempPath(QStringLiteral("MMOEXPORT2.INI"))));
    EXPECT_TRUE(QFile::exists(tempPath(QStringLiteral("recent.INI"))));
    EXPECT_TRUE(QFile::exists(tempPath(QStringLiteral("sub/old.INI"))));
    // The count is two: the files aged 15 and 20 days.
    EXPECT_TRUE(logText().contains(QStringLiteral("TempService: deleted 2 temp file(s) older than 14 days")));
}

TEST_F(TempServiceTest, CleanupOfNothingOldLogsNothing)
{
    ASSERT_TRUE(runTask(TempService::initialize(m_dataDir.path())).isOk());
    writeFile(tempPath(QStringLiteral("recent.INI")), day);
    ASSERT_TRUE(runTask(TempService::cleanup()).isOk());
    EXPECT_FALSE(logText().contains(QStringLiteral("TempService")));
}

TEST_F(TempServiceTest, CleanupBeforeInitializeDoesNothing)
{
    // The folder is made by hand, as initialize is deliberately not called here.
    ASSERT_TRUE(QDir().mkpath(tempPath(QString())));
    writeFile(tempPath(QStringLiteral("old.INI")), 30 * day);
    ASSERT_TRUE(runTask(TempService::cleanup()).isOk());
    EXPECT_TRUE(QFile::exists(tempPath(QStringLiteral("old.INI"))));
}

TEST_F(TempServiceTest, CleanupFailsWhenTheFolderIsGone)
{
    ASSERT_TRUE(runTask(TempService::initialize(m_dataDir.path())).isOk());
    // The service keeps its path while the folder disappears, which has to be an error, unlike
    // cleanup without initialize.
    ASSERT_TRUE(QDir(TempService::tempDir()).removeRecursively());
    EXPECT_TRUE(runTask(TempService::cleanup()).isErr());
}

} // namespace
