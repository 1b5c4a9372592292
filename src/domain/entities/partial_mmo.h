#pragma once

#include "domain/entities/column.h"

#include <QDateTime>
#include <QString>

/// The columns of a `mmos` row to write; absent columns are not written.
struct PartialMmo
{
    Column<QString> pkUuid;
    Column<QString> patientUuid;
    Column<QString> mmoid;
    Column<QDateTime> datum;
    Column<QString> zeit;
    Column<QString> type;
    Column<QString> comment;
    Column<QString> teeth;
    Column<QString> ext;
    Column<int> typenr;
    Column<QString> filePath;
    Column<QString> xraycomment;
    Column<double> xrayms;
    Column<double> xraycurrent;
    Column<double> xrayvoltage;

    friend bool operator==(const PartialMmo &, const PartialMmo &) = default;
};
