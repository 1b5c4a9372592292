/*
 * Holds the SQL text and column names for the systems that orders refer to; both literals list the
 * same nine columns and must change together.
 */
#pragma once

#include <array>

/// The `systems` table (imaging systems): its name, columns in order and CREATE statement.
class Systems
{
public:
    static constexpr const char *tableName = "systems";
    static constexpr std::array<const char *, 9> columns{
        "pk_uuid",      "bvs",           "name",         "patdatimport", "mmoinfexport",
        "mmoexport",    "mmoexport_os",  "bvs_interface", "hidden",
    };
    // `bvs` must stay UNIQUE: `patients` references it as a foreign key, and SQLite accepts only a
    // unique or primary key as the target.
    static constexpr const char *createStatement =
        R"(CREATE TABLE IF NOT EXISTS "systems" ()"
        R"("pk_uuid" TEXT NOT NULL, )"
        R"("bvs" TEXT NOT NULL UNIQUE, )"
        R"("name" TEXT NOT NULL, )"
        R"("patdatimport" TEXT NULL, )"
        R"("mmoinfexport" TEXT NULL, )"
        R"("mmoexport" TEXT NULL, )"
        R"("mmoexport_os" TEXT NULL, )"
        R"("bvs_interface" TEXT NULL, )"
        R"("hidden" INTEGER NOT NULL DEFAULT 0 CHECK ("hidden" IN (0, 1)), )"
        R"(PRIMARY KEY ("pk_uuid")))";
};
