/*
 * Carries a partial write to an order row: each column starts absent and is written only once
 * assigned.
 */
#pragma once

#include "domain/entities/column.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// The columns of a `patients` row to write; absent columns are not written.
struct PartialPatient
{
    Column<QString> pkUuid;
    // Takes the stored text, as `toSqlValue` gives it, not the enum.
    Column<QString> state;
    Column<QString> bvs;
    Column<QString> patid;
    Column<QString> lastname;
    Column<QString> firstname;
    Column<QDateTime> date;
    Column<QString> errortext;
    Column<QDateTime> birthday;
    Column<QString> hinweis;
    Column<QString> sex;
    Column<bool> pregnancy;
    Column<QString> imagetype;
    Column<bool> hidden;
    Column<QString> client;
    Column<QString> doctor;
    Column<int> makemmos;
    Column<QDateTime> createdAt;
    Column<QByteArray> portrait;

    // An absent column and one given as NULL compare unequal.
    friend bool operator==(const PartialPatient &, const PartialPatient &) = default;
};
