/*
 * Wraps one SQLite prepared statement, owned from construction to destruction. Values are bound
 * first, then step() moves from row to row, and the column readers see the row that step() last
 * reported. run() serves statements whose rows nobody reads. Parameters count from 1, columns from
 * 0.
 */
#include "store/database/sql_statement.h"

#include "store/database/database_error.h"

#include <sqlite3.h>

SqlStatement::SqlStatement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    // On failure SQLite sets m_statement to null, so the throw leaks nothing although the
    // destructor does not run for an object whose constructor failed.
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
        fail();
}

// The temporary UTF-8 bytes live until the delegated constructor returns; that is enough, as
// SQLite keeps its own copy of the SQL.
SqlStatement::SqlStatement(sqlite3 *db, const QString &sql)
    : SqlStatement(db, sql.toUtf8().constData())
{
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_statement);
}

// Call before the first step(): SQLite refuses to bind to a statement that was stepped and not
// reset, and this class has no reset. The list {7, "a"} puts 7 in parameter 1 and "a" in parameter
// 2; a parameter never bound reads as NULL.
void SqlStatement::bind(const QList<SqlValue> &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

void SqlStatement::bind(int index, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(m_statement, index);
    } else if (const auto *number = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(m_statement, index, *number);
    } else if (const auto *real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_statement, index, *real);
    } else if (const auto *text = std::get_if<QString>(&value)) {
        // An empty text must stay "" and not become NULL, so never pass a null pointer.
        const QByteArray utf8 = text->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, because utf8 is destroyed
        // at the end of this branch.
        rc = sqlite3_bind_text(m_statement, index, utf8.isNull() ? "" : utf8.constData(),
                               int(utf8.size()), SQLITE_TRANSIENT);
    } else {
        const auto &bytes = std::get<QByteArray>(value);
        // A null data pointer would bind NULL; an empty blob is still a blob.
        rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(m_statement, index, 0)
                             : sqlite3_bind_blob(m_statement, index, bytes.constData(),
                                                 int(bytes.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        fail();
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail();
}

int SqlStatement::run()
{
    while (step()) {
    }
    // Counts directly changed rows only: rows removed by a cascade are left out, and BEGIN or
    // COMMIT leaves the previous count standing.
    return sqlite3_changes(m_db);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString SqlStatement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // Asked after the text call, so it is the length of the UTF-8 form in bytes: "ü" gives 2.
    const int size = sqlite3_column_bytes(m_statement, column);
    if (!data)
        return isNull(column) ? QString() : QString(QLatin1String(""));
    return QString::fromUtf8(data, size);
}

std::optional<QString> SqlStatement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

qint64 SqlStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<int> SqlStatement::optionalInt(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return int(sqlite3_column_int64(m_statement, column));
}

std::optional<double> SqlStatement::optionalReal(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_double(m_statement, column);
}

bool SqlStatement::boolean(int column) const
{
    return sqlite3_column_int64(m_statement, column) != 0;
}

std::optional<QDateTime> SqlStatement::optionalDateTime(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(m_statement, column), Qt::LocalTime);
}

std::optional<QByteArray> SqlStatement::optionalBlob(int column) const
{
    if (isNull(column))
        return std::nullopt;
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // SQLite returns a null pointer for a blob of length 0; QByteArray("") keeps that result empty
    // but not null.
    return data ? QByteArray(data, size) : QByteArray("");
}

void SqlStatement::fail() const
{
    // Both calls report the connection's latest error, so no other SQLite call on m_db may come
    // between the failure and fail().
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)), sqlite3_extended_errcode(m_db));
}
