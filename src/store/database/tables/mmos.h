/*
 * Holds the SQL text and column names for the image rows, each tied to one row of `patients`. The
 * column list and the CREATE statement are separate literals in the same order, so a new column
 * must be added to both.
 */
#pragma once

#include <array>

/// The `mmos` table (images of orders): its name, columns in order and CREATE statement.
class Mmos
{
public:
    // Plain text that must match the name written out in both SQL statements below.
    static constexpr const char *tableName = "mmos";
    static constexpr std::array<const char *, 16> columns{
        "pk_uuid", "patient_uuid", "mmoid",     "datum",       "zeit",
        "type",    "comment",      "teeth",     "ext",         "typenr",
        "file_path", "xraycomment", "xrayms",   "xraycurrent", "xrayvoltage",
        "served_at",
    };
    // Deleting a patient row also deletes its images, provided foreign keys are enforced on the
    // connection. An existing table is left as it is, which is why `served_at` has its own ALTER
    // statement; ALTER appends, so it is the last column here too.
    static constexpr const char *createStatement =
        R"(CREATE TABLE IF NOT EXISTS "mmos" ()"
        R"("pk_uuid" TEXT NOT NULL, )"
        R"("patient_uuid" TEXT NOT NULL REFERENCES patients(pk_uuid) ON DELETE CASCADE, )"
        R"("mmoid" TEXT NULL, )"
        R"("datum" INTEGER NULL, )"
        R"("zeit" TEXT NULL, )"
        R"("type" TEXT NULL, )"
        R"("comment" TEXT NULL, )"
        R"("teeth" TEXT NULL, )"
        R"("ext" TEXT NULL, )"
        R"("typenr" INTEGER NULL, )"
        R"("file_path" TEXT NULL, )"
        R"("xraycomment" TEXT NULL, )"
        R"("xrayms" REAL NULL, )"
        R"("xraycurrent" REAL NULL, )"
        R"("xrayvoltage" REAL NULL, )"
        R"("served_at" INTEGER NULL, )"
        R"(PRIMARY KEY ("pk_uuid")))";
    /// Brings a table of schema version 1 to this form.
    static constexpr const char *addServedAt = R"(ALTER TABLE "mmos" ADD COLUMN "served_at" INTEGER NULL)";
};
