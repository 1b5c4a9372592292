/*
 * Builds INSERT and upsert statements from the column names that were given, with one placeholder
 * per name in the order of m_names, so values must be bound in that order.
 */
#include "data/database/daos/given_columns.h"

QString GivenColumns::insertStatement(const char *table) const
{
    // SQLite accepts no empty column list, so a row without given columns needs this form.
    if (m_names.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QLatin1String(table));
    QStringList placeholders;
    placeholders.fill(QStringLiteral("?"), m_names.size());
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(table), m_names.join(QStringLiteral(", ")),
             placeholders.join(QStringLiteral(", ")));
}

QString GivenColumns::upsertStatement(const char *table, const char *conflictColumn) const
{
    // Only given columns are assigned on a conflict; the others keep their stored values.
    QStringList assignments;
    for (const QString &name : m_names)
        assignments.append(QStringLiteral("%1 = excluded.%1").arg(name));
    // RETURNING gives the row id on both paths; last_insert_rowid() is stale after an update.
    return QStringLiteral("%1 ON CONFLICT(%2) DO UPDATE SET %3 RETURNING rowid")
        .arg(insertStatement(table), QLatin1String(conflictColumn),
             assignments.join(QStringLiteral(", ")));
}
