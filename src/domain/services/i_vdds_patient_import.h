#pragma once

#include "foundation/errors/result.h"
#include "domain/entities/patient.h"
#include "domain/entities/system.h"
#include "domain/services/vdds_stage3_result.h"

#include <QCoroTask>
#include <QString>

#include <optional>

/// Hands an order's patient data to a VDDS imaging system through its exchange program
/// (PATDATIMPORT), for a caller that must not know how the exchange is done.
class IVddsPatientImport
{
public:
    virtual ~IVddsPatientImport() = default;

    /// Ok without a value when the reply lists no images, Ok with the listed images
    /// otherwise; the exchange file goes into `exchangeDir`.
    virtual QCoro::Task<Result<std::optional<VddsStage3Result>>> runPatdatimport(Patient order, System system,
                                                                                 QString exchangeDir) = 0;
};
