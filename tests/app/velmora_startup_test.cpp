// Starts the real executable as a newcomer would, in a throwaway data directory.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A file that is missing or cannot be opened gives an empty string, so the log can be polled
// before the program has created it.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// Runs a one-value query on a read-only connection.
QString queryValue(const QString &databaseFile, const char *sql)
{
    // The value stays empty when opening, preparing or stepping fails, so a comparison with the
    // expected text fails instead of the helper. A SQL NULL also ends up as an empty string.
    sqlite3 *db = nullptr;
    QString value;
    if (sqlite3_open_v2(databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // The text belongs to the statement and has been copied by now. The statement must be
        // finalised before the connection is closed, or sqlite3_close() would refuse with
        // SQLITE_BUSY; a null statement is accepted.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

TEST(VelmoraStartupTest, FirstStartCreatesTheDataDirectoryStoreAndLog)
{
    QTemporaryDir xdgDataHome;
    ASSERT_TRUE(xdgDataHome.isValid());
    const QString dataDir = QDir(xdgDataHome.path()).filePath(QStringLiteral("Velmora"));
    const QString logFile = dataDir + QStringLiteral("/logs/lumora4.log");

    QProcess velmora;
    // The child gets the temporary directory as its data home and draws offscreen, so it needs no
    // display and leaves the user's own data alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), xdgDataHome.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    velmora.setProcessEnvironment(env);
    // Passes the child's error output on to that of the test, where its messages help when the
    // start-up fails.
    velmora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    velmora.start(QStringLiteral(VELMORA_EXECUTABLE), {});
    ASSERT_TRUE(velmora.waitForStarted(10000));

    const bool completed = QTest::qWaitFor(
        [&logFile] { return readText(logFile).contains(QStringLiteral("Velmora startup complete")); }, 60000);
    // The program is stopped before the outcome is asserted, so a start-up that never completes
    // does not leave it running.
    velmora.terminate();
    ASSERT_TRUE(velmora.waitForFinished(20000));
    ASSERT_TRUE(completed) << readText(logFile).toStdString();
    // On Unix a process killed by an unhandled SIGTERM counts as a crash exit, so a normal exit
    // with code 0 shows that the program dealt with the request itself.
    EXPECT_EQ(velmora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmora.exitCode(), 0);

    // The last entry of the log is the boxed info entry of the completed start-up.
    const QStringList lines = readText(logFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5);
    // The closing border is one corner and 119 horizontal strokes, 120 characters in all.
    EXPECT_EQ(lines.last(), QStringLiteral("└") + QString(119, QChar(0x2500)));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("│ 💡 Velmora startup complete"));
    // 0x1B is the escape character that begins terminal colour codes; the log file has to stay
    // plain text.
    EXPECT_FALSE(readText(logFile).contains(QChar(0x1B)));

    EXPECT_TRUE(QDir(dataDir + QStringLiteral("/temp")).exists());
    // The image store appears with the first image copied into it.
    EXPECT_FALSE(QDir(dataDir + QStringLiteral("/images")).exists());

    const QString databaseFile = dataDir + QStringLiteral("/lumora4.db");
    ASSERT_TRUE(QFile::exists(databaseFile));
    EXPECT_EQ(queryValue(databaseFile, "PRAGMA user_version"), QStringLiteral("1"));
    // WAL mode is recorded in the database file itself, so this separate connection sees what the
    // program has set.
    EXPECT_EQ(queryValue(databaseFile, "PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(queryValue(databaseFile,
                         "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                         "WHERE type = 'table' ORDER BY rowid)"),
              QStringLiteral("patients,systems,settings,mmos"));
    // Indexes that SQLite creates by itself for key and unique constraints have no SQL text, so
    // the condition leaves only the declared ones. The row order gives the order of their
    // creation.
    EXPECT_EQ(queryValue(databaseFile,
                         "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                         "WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid)"),
              QStringLiteral("idx_patients_state,idx_patients_bvs,idx_patients_hidden,idx_patients_name,"
                             "idx_mmos_patient"));
}

} // namespace
