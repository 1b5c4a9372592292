#pragma once

#include "domain/entities/column.h"

#include <QString>

/// The columns of the settings row to write; absent columns are not written.
struct PartialSetting
{
    Column<int> id;
    Column<QString> bezeichnung;
    Column<int> searchDayOffset;
    Column<QString> scanoraInterface;
    Column<QString> stationName;
    Column<QString> apiKey;
    Column<int> apiPort;

    friend bool operator==(const PartialSetting &, const PartialSetting &) = default;
};
