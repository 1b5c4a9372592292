/*
 * Opens an existing SQLite database and turns its rows into plain Qt values. The queries go
 * through _rows, which yields text or no value per column; orders and imageRows then fill their
 * structs by column position. If opening fails, the handle stays null and the error text is kept,
 * so the methods can still be called.
 */
#include "store_probe.h"

#include <sqlite3.h>

StoreProbe::StoreProbe(QString databasePath)
{
    // Read-write, as the next start opens it: a write-ahead log left by a kill is recovered.
    const QByteArray path = databasePath.toUtf8();
    // Without SQLITE_OPEN_CREATE a wrong path is an error instead of a new, empty database.
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. The message belongs to that
        // handle, so it is copied before the close.
        m_openError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    // A statement that meets another connection's lock retries for up to 5 s before it fails as
    // busy.
    sqlite3_busy_timeout(m_db, 5000);
}

StoreProbe::~StoreProbe()
{
    sqlite3_close(m_db);
}

QStringList StoreProbe::integrityCheck()
{
    // The open error takes the place of the result lines, so a caller looking for a lone "ok" sees
    // a failure.
    if (!m_db)
        return {m_openError};
    QStringList lines;
    for (const QList<std::optional<QString>> &row : _rows("PRAGMA integrity_check"))
        lines.append(row.value(0).value_or(QStringLiteral("(null)")));
    return lines;
}

QList<StoreProbe::Order> StoreProbe::orders()
{
    QList<Order> orders;
    for (const QList<std::optional<QString>> &row : _rows("SELECT pk_uuid, patid, state FROM patients"))
        orders.append({row.value(0).value_or(QString()), row.value(1).value_or(QString()), row.value(2).value_or(QString())});
    return orders;
}

QList<StoreProbe::ImageRow> StoreProbe::imageRows()
{
    QList<ImageRow> images;
    // The column order must match the order of the fields in ImageRow. Only file_path keeps NULL
    // apart from empty text; TrialChecks::imageStore relies on that to find rows without a file.
    const char *sql = "SELECT m.patient_uuid, p.patid, p.state, m.mmoid, m.file_path "
                      "FROM mmos m JOIN patients p ON p.pk_uuid = m.patient_uuid ORDER BY m.rowid";
    for (const QList<std::optional<QString>> &row : _rows(sql)) {
        images.append({row.value(0).value_or(QString()), row.value(1).value_or(QString()),
                       row.value(2).value_or(QString()), row.value(3).value_or(QString()), row.value(4)});
    }
    return images;
}

QString StoreProbe::execute(const QString &sql)
{
    if (!m_db)
        return m_openError;
    char *error = nullptr;
    const QByteArray text = sql.toUtf8();
    // Statements run in turn up to the first that fails. Those before it stay in effect unless the
    // SQL opened a transaction itself.
    if (sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    const QString message = QString::fromUtf8(error ? error : "unknown error");
    // SQLite allocated this text, so it is released with SQLite's own function, after the copy
    // above.
    sqlite3_free(error);
    return message;
}

QList<QList<std::optional<QString>>> StoreProbe::_rows(const char *sql)
{
    QList<QList<std::optional<QString>>> rows;
    if (!m_db)
        return rows;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        // The error travels as a row with a single column, which integrityCheck passes on as one
        // of its lines.
        rows.append({QStringLiteral("query failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db))});
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QList<std::optional<QString>> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // The pointer holds only until the next step or the finalize, hence the copy into a
            // QString. A null pointer stands for SQL NULL.
            const unsigned char *text = sqlite3_column_text(statement, column);
            row.append(text ? std::optional<QString>(QString::fromUtf8(reinterpret_cast<const char *>(text)))
                            : std::nullopt);
        }
        rows.append(row);
    }
    sqlite3_finalize(statement);
    return rows;
}
