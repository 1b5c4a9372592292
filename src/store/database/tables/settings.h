/*
 * Holds the SQL text and column names for the settings; both literals list the same seven columns
 * and must change together.
 */
#pragma once

#include <array>

/// The `settings` table (one row, id 1): its name, columns in order and CREATE statement.
class Settings
{
public:
    static constexpr const char *tableName = "settings";
    static constexpr std::array<const char *, 7> columns{
        "id", "bezeichnung", "search_day_offset", "scanora_interface", "station_name", "api_key", "api_port",
    };
    // The default of 30 applies only when an insert leaves `search_day_offset` out. No constraint
    // limits the table to one row, so writers must keep to id 1.
    static constexpr const char *createStatement =
        R"(CREATE TABLE IF NOT EXISTS "settings" ()"
        R"("id" INTEGER NOT NULL DEFAULT 1, )"
        R"("bezeichnung" TEXT NULL, )"
        R"("search_day_offset" INTEGER NOT NULL DEFAULT 30, )"
        R"("scanora_interface" TEXT NULL, )"
        R"("station_name" TEXT NULL, )"
        R"("api_key" TEXT NULL, )"
        R"("api_port" INTEGER NULL, )"
        R"(PRIMARY KEY ("id")))";
};
