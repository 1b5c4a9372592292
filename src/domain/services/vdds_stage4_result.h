#pragma once

#include "domain/services/vdds_image_result.h"

#include <QList>

/// The files an imaging system exported in an MMOEXPORT exchange, in reply order.
struct VddsStage4Result
{
    QList<VddsImageResult> images{};

    friend bool operator==(const VddsStage4Result &, const VddsStage4Result &) = default;
};
