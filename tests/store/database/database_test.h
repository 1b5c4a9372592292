#pragma once

#include "store/database/app_database.h"
#include "store/database/daos/mmo_dao.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/settings_dao.h"
#include "store/database/daos/system_dao.h"
#include "support/task_runner.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace database_testing {

/// A second, plain connection to a database file, for looking at what the program wrote
/// and for writing what the program never would.
class RawConnection
{
public:
    explicit RawConnection(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
    }
    ~RawConnection() { sqlite3_close(m_db); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    /// Runs the statement; returns SQLite's result code.
    int exec(const char *sql)
    {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    }
    /// The first column of every row as text (NULL as "<null>").
    QStringList texts(const char *sql)
    {
        QStringList result;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db);
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            result.append(text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        sqlite3_finalize(statement);
        return result;
    }
    QString text(const char *sql)
    {
        const QStringList all = texts(sql);
        return all.isEmpty() ? QString() : all.first();
    }
    qint64 integer(const char *sql) { return text(sql).toLongLong(); }

private:
    sqlite3 *m_db = nullptr;
};

/// A fresh database file per test, opened through AppDatabase.
class DatabaseTest : public ::testing::Test
{
protected:
    DatabaseTest()
        : m_path(m_dir.filePath(QStringLiteral("lumora4.db")))
        , m_database(std::make_unique<AppDatabase>([path = m_path] { return path; }))
    {
    }

    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return testing_support::runTask(std::move(task));
    }

    /// Expects the task to fail with a DatabaseError; returns SQLite's result code.
    template <typename T>
    int failureCode(QCoro::Task<T> task)
    {
        try {
            testing_support::runTask(std::move(task));
        } catch (const DatabaseError &error) {
            return error.resultCode();
        }
        ADD_FAILURE() << "the statement did not fail";
        return SQLITE_OK;
    }

    /// Expects the task to fail with a DatabaseError; returns its text.
    template <typename T>
    std::string failureText(QCoro::Task<T> task)
    {
        try {
            testing_support::runTask(std::move(task));
        } catch (const DatabaseError &error) {
            return error.what();
        }
        ADD_FAILURE() << "the statement did not fail";
        return {};
    }

    AppDatabase &db() { return *m_database; }

    /// Stores a visible VDDS system named `bvs` and returns its key.
    QString addSystem(const QString &bvs)
    {
        const QString key = QStringLiteral("sys-") + bvs;
        PartialSystem system;
        system.pkUuid = key;
        system.bvs = bvs;
        system.name = bvs + QStringLiteral(" name");
        system.bvsInterface = QStringLiteral("VDDS");
        run(db().systemDao().upsert(system));
        return key;
    }

    /// The required columns of an order.
    static PartialPatient order(const QString &uuid, const QString &bvs)
    {
        PartialPatient patient;
        patient.pkUuid = uuid;
        patient.state = QStringLiteral("PATDATIMPORT");
        patient.bvs = bvs;
        patient.patid = QStringLiteral("P-") + uuid;
        patient.lastname = QStringLiteral("Muster");
        patient.firstname = QStringLiteral("Erika");
        return patient;
    }

    /// Waits (processing events) until the condition holds, at most five seconds.
    template <typename Condition>
    static bool waitUntil(Condition condition)
    {
        return QTest::qWaitFor(condition, 5000);
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<AppDatabase> m_database;
};

} // namespace database_testing
