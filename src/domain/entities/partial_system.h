#pragma once

#include "domain/entities/column.h"

#include <QString>

/// The columns of a `systems` row to write; absent columns are not written.
struct PartialSystem
{
    Column<QString> pkUuid;
    Column<QString> bvs;
    Column<QString> name;
    Column<QString> patdatimport;
    Column<QString> mmoinfexport;
    Column<QString> mmoexport;
    Column<QString> mmoexportOs;
    Column<QString> bvsInterface;
    Column<bool> hidden;

    friend bool operator==(const PartialSystem &, const PartialSystem &) = default;
};
