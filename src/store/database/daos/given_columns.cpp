/*
 * Turns the collected column names into SQL text and runs it with the values bound in the same
 * order. Names and values are appended in pairs, so the nth placeholder belongs to the nth name.
 * insert() runs directly on a connection inside a job, while upsert() queues a job of its own.
 */
#include "store/database/daos/given_columns.h"

#include "store/database/app_database.h"
#include "store/database/database_error.h"
#include "store/database/sql_statement.h"

#include <sqlite3.h>

QString GivenColumns::insertStatement(const char *table) const
{
    // SQLite does not accept an empty column list, hence the separate form.
    if (m_names.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QLatin1String(table));
    QStringList placeholders;
    placeholders.fill(QStringLiteral("?"), m_names.size());
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(table), m_names.join(QStringLiteral(", ")),
             placeholders.join(QStringLiteral(", ")));
}

// Needs at least one given column, as the SET list is made from them. A column "state" yields
// "state = excluded.state", where excluded is the row that the insert tried to add.
QString GivenColumns::upsertStatement(const char *table, const char *conflictColumn) const
{
    QStringList assignments;
    for (const QString &name : m_names)
        assignments.append(QStringLiteral("%1 = excluded.%1").arg(name));
    // RETURNING gives the row id on both paths; last_insert_rowid() is stale after an update.
    return QStringLiteral("%1 ON CONFLICT(%2) DO UPDATE SET %3 RETURNING rowid")
        .arg(insertStatement(table), QLatin1String(conflictColumn),
             assignments.join(QStringLiteral(", ")));
}

QCoro::Task<qint64> GivenColumns::upsert(AppDatabase *database, const char *table, const char *conflictColumn) const
{
    // Text and values are copied into the job, which runs later on the database thread and must
    // not depend on this object.
    return database->execute<qint64>(
        [sql = upsertStatement(table, conflictColumn), values = m_values](sqlite3 *db) {
            SqlStatement statement(db, sql);
            statement.bind(values);
            qint64 rowId = 0;
            while (statement.step())
                rowId = statement.integer(0);
            return rowId;
        });
}

void GivenColumns::insert(sqlite3 *db, const char *table, std::initializer_list<const char *> required) const
{
    // Only absent columns are caught here; a column given as null counts as present.
    for (const char *name : required) {
        if (!contains(QLatin1String(name)))
            throw DatabaseError(QStringLiteral("Cannot insert into %1: column %2 is required")
                                    .arg(QLatin1String(table), QLatin1String(name)),
                                SQLITE_CONSTRAINT_NOTNULL);
    }
    SqlStatement statement(db, insertStatement(table));
    statement.bind(values());
    statement.run();
}
