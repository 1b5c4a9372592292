// Starts the real executable as a newcomer would, in a throwaway data directory.
#include "ui/app/velmora_process.h"
#include "api/http_test_client.h"
#include "store/database/app_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using app_testing::readText;

/// Runs a one-value query on a read-only connection.
QString queryValue(const QString &databaseFile, const char *sql)
{
    // The value stays null when opening, preparing or stepping fails, so a failed query shows up
    // in the caller as a mismatch with the expected text.
    sqlite3 *db = nullptr;
    QString value;
    // Read-only, so the query can neither create a missing database nor alter the one under test.
    if (sqlite3_open_v2(databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // The column text belongs to the statement and is gone after this call, which is why it
        // was copied into the QString first. A statement left null by a failed prepare is accepted
        // here.
        sqlite3_finalize(statement);
    }
    // Runs after a failed open too, because SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return value;
}

TEST(VelmoraStartupTest, FirstStartCreatesTheDataDirectoryStoreAndLogAndServesOnTheDefaultPort)
{
    QTemporaryDir xdgDataHome;
    ASSERT_TRUE(xdgDataHome.isValid());
    app_testing::VelmoraProcess velmora(xdgDataHome.path());
    const QString dataDir = velmora.dataDirectory();
    const QString logFile = velmora.logFile();

    // The result is only kept here and asserted after stop(), so a failed start still goes through
    // the stop, and the log and database are read once the process has ended.
    const bool completed = velmora.start();
    const std::optional<api_testing::HttpAnswer> health = api_testing::fetch(19812, "GET", "/api/v1/health");
    ASSERT_TRUE(velmora.stop());
    ASSERT_TRUE(completed) << readText(logFile).toStdString();
    ASSERT_TRUE(health.has_value());
    EXPECT_EQ(health->status, 200);

    // The completed start-up is a boxed info entry.
    const QStringList lines = readText(logFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype completion = lines.indexOf(QStringLiteral("│ 💡 Velmora startup complete"));
    ASSERT_GE(completion, 0);
    ASSERT_LT(completion + 1, lines.size());
    // One corner and 119 dashes make a border of 120 characters. Standing directly below the
    // message, it shows that the entry ends there.
    EXPECT_EQ(lines[completion + 1], QStringLiteral("└") + QString(119, QChar(0x2500)));
    // 0x1B is the escape character that opens ANSI colour sequences, which must not reach the
    // file.
    EXPECT_FALSE(readText(logFile).contains(QChar(0x1B)));

    EXPECT_TRUE(QDir(dataDir + QStringLiteral("/temp")).exists());
    // The image store appears with the first image copied into it.
    EXPECT_FALSE(QDir(dataDir + QStringLiteral("/images")).exists());

    const QString databaseFile = dataDir + QStringLiteral("/lumora4.db");
    ASSERT_TRUE(QFile::exists(databaseFile));
    EXPECT_EQ(queryValue(databaseFile, "PRAGMA user_version"), QString::number(AppDatabase::schemaVersion));
    // WAL mode is stored in the database file itself, so this new connection still sees it after
    // the program has ended.
    EXPECT_EQ(queryValue(databaseFile, "PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(queryValue(databaseFile,
                         "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                         "WHERE type = 'table' ORDER BY rowid)"),
              QStringLiteral("patients,systems,settings,mmos"));
    // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE constraints have no SQL text, so
    // the condition leaves them out.
    EXPECT_EQ(queryValue(databaseFile,
                         "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                         "WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid)"),
              QStringLiteral("idx_patients_state,idx_patients_bvs,idx_patients_hidden,idx_patients_name,"
                             "idx_mmos_patient"));
}

} // namespace
