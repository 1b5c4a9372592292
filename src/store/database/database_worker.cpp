/*
 * Owns the SQLite connection and runs jobs on it. execute starts a job, the job asks connection()
 * for the handle, and the first such request opens the file and brings its schema up to date in
 * _open. While the job changes rows, the update hook collects table names, which execute announces
 * once the job has returned. After closeConnection no job can open the file again.
 */
#include "store/database/database_worker.h"

#include "store/database/app_database.h"
#include "store/database/database_error.h"
#include "store/database/sql_statement.h"
#include "store/database/tables/mmos.h"
#include "store/database/tables/patients.h"
#include "store/database/tables/settings.h"
#include "store/database/tables/systems.h"

#include <sqlite3.h>

#include <array>

namespace {

// Runs SQL that returns no rows of interest. SQLite allocates the message, so it is copied into a
// QString and freed before the throw.
void exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_free(message);
        throw DatabaseError(text, sqlite3_extended_errcode(db));
    }
}

// Like the tables, the indexes may exist already: an opening that failed half way through a
// new file's schema is tried again.
constexpr std::array<const char *, 5> indexStatements{
    "CREATE INDEX IF NOT EXISTS idx_patients_state ON patients(state)",
    "CREATE INDEX IF NOT EXISTS idx_patients_bvs ON patients(bvs)",
    "CREATE INDEX IF NOT EXISTS idx_patients_hidden ON patients(hidden)",
    "CREATE INDEX IF NOT EXISTS idx_patients_name ON patients(lastname, firstname)",
    "CREATE INDEX IF NOT EXISTS idx_mmos_patient ON mmos(patient_uuid)",
};

} // namespace

DatabaseWorker::DatabaseWorker(std::function<QString()> pathProvider)
    : m_pathProvider(std::move(pathProvider))
{
}

DatabaseWorker::~DatabaseWorker()
{
    closeConnection();
}

sqlite3 *DatabaseWorker::connection()
{
    // Checked before the handle, which is also null after closing; otherwise a late job would open
    // the file again.
    if (m_closed)
        throw DatabaseError(QStringLiteral("The database is closed"));
    if (!m_db) {
        // A failed opening is tried again by the next statement: a file that another program
        // held locked opens once it is let go.
        try {
            _open();
        } catch (...) {
            // SQLite usually returns a handle even when opening fails, and it must still be
            // closed. Resetting the pointer makes the next call start afresh.
            if (m_db) {
                sqlite3_close(m_db);
                m_db = nullptr;
            }
            throw;
        }
    }
    return m_db;
}

void DatabaseWorker::execute(const std::function<void(DatabaseWorker &)> &job)
{
    // A job that throws skips the announcement below, so its table names are still here and must
    // not be reported with the next job.
    m_changedTables.clear();
    job(*this);
    // The set names a table once however many rows changed: ten inserts into `mmos` give one
    // entry. A job that only reads emits nothing.
    if (!m_changedTables.isEmpty())
        Q_EMIT tablesChanged(QStringList(m_changedTables.cbegin(), m_changedTables.cend()));
}

void DatabaseWorker::closeConnection()
{
    m_closed = true;
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void DatabaseWorker::_open()
{
    const QString path = m_pathProvider();
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // Without a handle, which happens when SQLite runs out of memory, only the general text
        // for the code is available.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        throw DatabaseError(QStringLiteral("Cannot open %1: %2").arg(path, message), rc);
    }
    // Needed for the extended codes that DatabaseError carries; by default SQLite returns only the
    // primary ones.
    sqlite3_extended_result_codes(m_db, 1);

    // A new file reports user_version 0. The inner block destroys the statement before the schema
    // is touched.
    int version = 0;
    {
        SqlStatement statement(m_db, "PRAGMA user_version;");
        if (statement.step())
            version = int(statement.integer(0));
    }

    // A file already at schemaVersion matches no branch and is left as it is. When schemaVersion
    // is raised, the version before it needs its own branch here, or such files end in the throw
    // below.
    if (version == 0) {
        for (const char *create : {Patients::createStatement, Systems::createStatement,
                                   Settings::createStatement, Mmos::createStatement})
            exec(m_db, create);
        for (const char *index : indexStatements)
            exec(m_db, index);
    } else if (version == 1) {
        // Version 2 remembers when each image was last handed to the PVS.
        exec(m_db, Mmos::addServedAt);
    } else if (version != AppDatabase::schemaVersion) {
        throw DatabaseError(QStringLiteral("Unsupported database schema version %1 (expected %2): "
                                           "no strategy for schema updates has been provided")
                                .arg(version)
                                .arg(AppDatabase::schemaVersion));
    }

    // SQLite keeps this setting per connection, not in the file, so it is set at every opening.
    exec(m_db, "PRAGMA foreign_keys = ON");
    exec(m_db, "PRAGMA journal_mode = WAL");

    if (version != AppDatabase::schemaVersion)
        exec(m_db, (QByteArray("PRAGMA user_version = ") + QByteArray::number(AppDatabase::schemaVersion)).constData());

    // Registered last, so that schema creation is not reported as a change.
    sqlite3_update_hook(m_db, &DatabaseWorker::_onUpdate, this);
}

// SQLite calls this in the middle of a statement, where the connection must not be used, so it
// only notes the name. It is not called when a DELETE without WHERE empties a whole table at once.
void DatabaseWorker::_onUpdate(void *self, int, const char *, const char *table, long long)
{
    static_cast<DatabaseWorker *>(self)->m_changedTables.insert(QString::fromUtf8(table));
}
