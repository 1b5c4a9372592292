#pragma once

#include "domain/services/vdds_mmo_info.h"

#include <QList>

/// The images an imaging system listed for a patient (PATDATIMPORT or MMOINFEXPORT reply),
/// in reply order.
struct VddsStage3Result
{
    QList<VddsMmoInfo> mmos{};

    friend bool operator==(const VddsStage3Result &, const VddsStage3Result &) = default;
};
