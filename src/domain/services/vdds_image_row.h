#pragma once

#include "domain/entities/partial_mmo.h"
#include "domain/services/vdds_mmo_info.h"

/// The image row that records one listed image of an order; the key is assigned on insert
/// and the file path stays empty until the image is exported.
PartialMmo vddsImageRow(const QString &orderKey, const VddsMmoInfo &info);
