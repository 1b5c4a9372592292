#pragma once

#include "store/database/sql_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

/// A prepared statement on the worker's connection. Failures throw DatabaseError with
/// SQLite's message and extended result code. Column readers follow the storage
/// conventions (booleans 0/1, date-times as Unix seconds read back in local time).
class SqlStatement
{
public:
    SqlStatement(sqlite3 *db, const char *sql);
    SqlStatement(sqlite3 *db, const QString &sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    /// Binds the values to the parameters 1..n.
    void bind(const QList<SqlValue> &values);
    void bind(int index, const SqlValue &value);

    /// Advances to the next row; false when the statement is done.
    bool step();
    /// Runs the statement to its end and returns the number of rows it changed.
    int run();

    bool isNull(int column) const;
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    qint64 integer(int column) const;
    std::optional<int> optionalInt(int column) const;
    std::optional<double> optionalReal(int column) const;
    bool boolean(int column) const;
    std::optional<QDateTime> optionalDateTime(int column) const;
    std::optional<QByteArray> optionalBlob(int column) const;

private:
    [[noreturn]] void fail() const;

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};
