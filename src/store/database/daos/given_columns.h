#pragma once

#include "store/database/sql_value.h"
#include "domain/entities/column.h"

class AppDatabase;

#include <QCoroTask>
#include <QList>
#include <QString>

#include <initializer_list>

struct sqlite3;

/// The given columns of a partial record with their values, in column order. The data-access
/// objects build their insert and upsert statements from it: the column names are the
/// tables' fixed names, every value is a bound parameter.
class GivenColumns
{
public:
    template <typename T>
    void add(const char *name, const Column<T> &column)
    {
        if (column.isAbsent())
            return;
        m_names.append(QString::fromLatin1(name));
        m_values.append(sql_value::from(column.value()));
    }

    bool contains(const QString &name) const { return m_names.contains(name); }
    const QList<SqlValue> &values() const { return m_values; }

    /// "INSERT INTO t (a, b) VALUES (?, ?)", or "... DEFAULT VALUES" when nothing is given.
    QString insertStatement(const char *table) const;
    /// The insert, turned into an update of the given columns when `conflictColumn`
    /// already holds the value; yields the row id of the inserted or updated row.
    QString upsertStatement(const char *table, const char *conflictColumn) const;
    /// Runs the insert statement on the connection (on the database thread). A missing
    /// required column fails with SQLITE_CONSTRAINT_NOTNULL before SQLite sees the row.
    void insert(sqlite3 *db, const char *table, std::initializer_list<const char *> required) const;
    /// Runs the upsert statement on the database; yields the row id it returns.
    QCoro::Task<qint64> upsert(AppDatabase *database, const char *table, const char *conflictColumn) const;

private:
    QStringList m_names;
    QList<SqlValue> m_values;
};
