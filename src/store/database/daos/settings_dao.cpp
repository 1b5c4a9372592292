/*
 * Reads and writes the one settings row. getSetting maps the columns to a Setting by position, and
 * save gathers the given fields and upserts them under the fixed id, so the first save creates the
 * row that getSetting then finds.
 */
#include "store/database/daos/settings_dao.h"

#include "store/database/app_database.h"
#include "store/database/daos/given_columns.h"
#include "store/database/sql_statement.h"
#include "store/database/tables/settings.h"

#include <sqlite3.h>

namespace {

// getSetting reads these columns by index, id at 0 up to api_port at 6, so both must change
// together.
constexpr const char *selectRow =
    "SELECT id, bezeichnung, search_day_offset, scanora_interface, station_name, api_key, "
    "api_port FROM settings WHERE id = 1";

} // namespace

SettingsDao::SettingsDao(AppDatabase *database)
    : m_database(database)
{
}

QCoro::Task<std::optional<Setting>> SettingsDao::getSetting()
{
    return m_database->execute<std::optional<Setting>>([](sqlite3 *db) -> std::optional<Setting> {
        SqlStatement statement(db, selectRow);
        // Before the first save there is no row, and the caller gets none instead of default
        // values.
        if (!statement.step())
            return std::nullopt;
        return Setting{
            .id = int(statement.integer(0)),
            .bezeichnung = statement.optionalText(1),
            .searchDayOffset = int(statement.integer(2)),
            .scanoraInterface = statement.optionalText(3),
            .stationName = statement.optionalText(4),
            .apiKey = statement.optionalText(5),
            .apiPort = statement.optionalInt(6),
        };
    });
}

QCoro::Task<qint64> SettingsDao::save(PartialSetting setting)
{
    GivenColumns columns;
    // The constant makes each save conflict with the same row; an id in the record is not read.
    columns.add("id", Column<int>(1));
    columns.add("bezeichnung", setting.bezeichnung);
    columns.add("search_day_offset", setting.searchDayOffset);
    columns.add("scanora_interface", setting.scanoraInterface);
    columns.add("station_name", setting.stationName);
    columns.add("api_key", setting.apiKey);
    columns.add("api_port", setting.apiPort);

    return columns.upsert(m_database, Settings::tableName, "id");
}
