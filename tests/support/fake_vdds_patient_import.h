#pragma once

#include "domain/services/i_vdds_patient_import.h"

#include <QList>

namespace testing_support {

/// A VDDS patient-data import that runs no program: it notes each call and answers `reply`.
class FakeVddsPatientImport : public IVddsPatientImport
{
public:
    struct Call
    {
        Patient order;
        System system;
        QString exchangeDir;
    };

    QList<Call> calls;
    Result<std::optional<VddsStage3Result>> reply = Ok(std::optional<VddsStage3Result>());

    QCoro::Task<Result<std::optional<VddsStage3Result>>> runPatdatimport(Patient order, System system,
                                                                         QString exchangeDir) override
    {
        calls.append({order, system, exchangeDir});
        co_return Result<std::optional<VddsStage3Result>>(reply);
    }
};

} // namespace testing_support
