/*
 * Stores and reads the `systems` table through jobs given to AppDatabase::execute. Reads turn rows
 * into System values with readSystem, which relies on the column order shared by the three
 * SELECTs. upsert checks the required columns before it builds any SQL, while deleting and hiding
 * are single statements by key. watchAll gives a ListWatcher the same read that getAll uses.
 */
#include "store/database/daos/system_dao.h"

#include "store/database/app_database.h"
#include "store/database/daos/given_columns.h"
#include "store/database/database_error.h"
#include "store/database/list_watcher.h"
#include "store/database/sql_statement.h"
#include "store/database/tables/systems.h"

#include <sqlite3.h>

namespace {

// readSystem takes these by position, pk_uuid at 0 up to hidden at 8, so a new column belongs at
// the end of both.
#define SYSTEM_COLUMNS \
    "pk_uuid, bvs, name, patdatimport, mmoinfexport, mmoexport, mmoexport_os, bvs_interface, hidden"

constexpr const char *selectAll = "SELECT " SYSTEM_COLUMNS " FROM systems";
constexpr const char *selectByBvs = "SELECT " SYSTEM_COLUMNS " FROM systems WHERE bvs = ?";
constexpr const char *selectActive = "SELECT " SYSTEM_COLUMNS " FROM systems WHERE hidden = 0";

#undef SYSTEM_COLUMNS

System readSystem(const SqlStatement &row)
{
    return System{
        .pkUuid = row.text(0),
        .bvs = row.text(1),
        .name = row.text(2),
        .patdatimport = row.optionalText(3),
        .mmoinfexport = row.optionalText(4),
        .mmoexport = row.optionalText(5),
        .mmoexportOs = row.optionalText(6),
        .bvsInterface = row.optionalText(7),
        .hidden = row.boolean(8),
    };
}

// Takes no parameters, so it suits only SELECTs without question marks; selectByBvs needs its own
// binding in getByBvs.
QList<System> readAll(sqlite3 *db, const char *sql)
{
    SqlStatement statement(db, sql);
    QList<System> systems;
    while (statement.step())
        systems.append(readSystem(statement));
    return systems;
}

} // namespace

SystemDao::SystemDao(AppDatabase *database)
    : m_database(database)
{
}

QCoro::Task<QList<System>> SystemDao::getAll()
{
    return m_database->execute<QList<System>>([](sqlite3 *db) { return readAll(db, selectAll); });
}

QCoro::Task<std::optional<System>> SystemDao::getByBvs(QString bvs)
{
    return m_database->execute<std::optional<System>>([bvs](sqlite3 *db) -> std::optional<System> {
        SqlStatement statement(db, selectByBvs);
        statement.bind(1, bvs);
        // Only the first match is read; if several rows shared the key name, the others would be
        // ignored.
        if (!statement.step())
            return std::nullopt;
        return readSystem(statement);
    });
}

QCoro::Task<QList<System>> SystemDao::getActive()
{
    return m_database->execute<QList<System>>([](sqlite3 *db) { return readAll(db, selectActive); });
}

QCoro::Task<qint64> SystemDao::upsert(PartialSystem system)
{
    GivenColumns columns;
    columns.add("pk_uuid", system.pkUuid);
    columns.add("bvs", system.bvs);
    columns.add("name", system.name);
    columns.add("patdatimport", system.patdatimport);
    columns.add("mmoinfexport", system.mmoinfexport);
    columns.add("mmoexport", system.mmoexport);
    columns.add("mmoexport_os", system.mmoexportOs);
    columns.add("bvs_interface", system.bvsInterface);
    columns.add("hidden", system.hidden);

    // The check applies to updates as well: a record with just pk_uuid and hidden fails with
    // "column bvs is required", even when the row exists. To change the flag alone, use setHidden.
    // The first missing name in this order is the one reported.
    for (const char *required : {"pk_uuid", "bvs", "name"}) {
        // The error is thrown inside a job, so it reaches the caller the same way as a failure
        // from SQLite itself. Capturing the pointer is enough, because it refers to a string
        // literal that lives as long as the program.
        if (!columns.contains(QLatin1String(required)))
            return m_database->execute<qint64>([required](sqlite3 *) -> qint64 {
                throw DatabaseError(QStringLiteral("Cannot insert into systems: column %1 is required")
                                        .arg(QLatin1String(required)),
                                    SQLITE_CONSTRAINT_NOTNULL);
            });
    }

    // pk_uuid decides between insert and update; a record with a new pk_uuid is an insert even if
    // its bvs is already in use.
    return columns.upsert(m_database, Systems::tableName, "pk_uuid");
}

QCoro::Task<int> SystemDao::deleteByUuid(QString uuid)
{
    return m_database->execute<int>([uuid](sqlite3 *db) {
        SqlStatement statement(db, "DELETE FROM systems WHERE pk_uuid = ?");
        statement.bind(1, uuid);
        return statement.run();
    });
}

QCoro::Task<int> SystemDao::setHidden(QString uuid, bool hidden)
{
    return m_database->execute<int>([uuid, hidden](sqlite3 *db) {
        SqlStatement statement(db, "UPDATE systems SET hidden = ? WHERE pk_uuid = ?");
        // Bound in the order of the question marks, flag first. A system hidden here leaves
        // getActive, which asks for hidden = 0, but stays in getAll, getByBvs and watchAll.
        statement.bind({sql_value::from(hidden), uuid});
        return statement.run();
    });
}

WatchSubscription SystemDao::watchAll(QObject *context, ListHandler onList, ErrorHandler onError)
{
    // Hidden systems are part of this list, unlike in PatientDao::watchAll, so a view that should
    // omit them has to filter.
    return WatchSubscription(new ListWatcher<System>(
        m_database, QString::fromLatin1(Systems::tableName),
        [](sqlite3 *db) { return readAll(db, selectAll); }, std::move(onList), std::move(onError),
        context));
}
