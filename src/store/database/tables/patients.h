/*
 * Holds the SQL text and column names for the order rows, which point to a system through `bvs`
 * and are pointed to by `mmos`. Column list and CREATE statement repeat the same 19 names in the
 * same order and must change together.
 */
#pragma once

#include <array>

/// The `patients` table (orders): its name, columns in order and CREATE statement.
class Patients
{
public:
    static constexpr const char *tableName = "patients";
    // The size is part of the type: a 20th name does not compile until it is raised, while a
    // missing name would leave a null pointer at the end.
    static constexpr std::array<const char *, 19> columns{
        "pk_uuid",   "state",     "bvs",      "patid",    "lastname",   "firstname", "date",
        "errortext", "birthday",  "hinweis",  "sex",      "pregnancy",  "imagetype", "hidden",
        "client",    "doctor",    "makemmos", "created_at", "portrait",
    };
    // RESTRICT refuses to delete a system while an order still names its `bvs`, given enforced
    // foreign keys. The CHECKs admit just 0 and 1 for the two flags.
    static constexpr const char *createStatement =
        R"(CREATE TABLE IF NOT EXISTS "patients" ()"
        R"("pk_uuid" TEXT NOT NULL, )"
        R"("state" TEXT NOT NULL, )"
        R"("bvs" TEXT NOT NULL REFERENCES systems(bvs) ON DELETE RESTRICT, )"
        R"("patid" TEXT NOT NULL, )"
        R"("lastname" TEXT NOT NULL, )"
        R"("firstname" TEXT NOT NULL, )"
        R"("date" INTEGER NULL, )"
        R"("errortext" TEXT NULL, )"
        R"("birthday" INTEGER NULL, )"
        R"("hinweis" TEXT NULL, )"
        R"("sex" TEXT NULL, )"
        R"("pregnancy" INTEGER NOT NULL DEFAULT 0 CHECK ("pregnancy" IN (0, 1)), )"
        R"("imagetype" TEXT NULL, )"
        R"("hidden" INTEGER NOT NULL DEFAULT 0 CHECK ("hidden" IN (0, 1)), )"
        R"("client" TEXT NULL, )"
        R"("doctor" TEXT NULL, )"
        R"("makemmos" INTEGER NULL, )"
        R"("created_at" INTEGER NULL, )"
        R"("portrait" BLOB NULL, )"
        R"(PRIMARY KEY ("pk_uuid")))";
};
