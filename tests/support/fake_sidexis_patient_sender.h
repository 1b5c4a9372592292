#pragma once

#include "domain/services/i_sidexis_patient_sender.h"

#include <QList>

namespace testing_support {

/// A Sidexis sender that writes no mailbox: it notes each call and answers `reply`.
class FakeSidexisPatientSender : public ISidexisPatientSender
{
public:
    struct Call
    {
        Patient order;
        System system;
    };

    QList<Call> calls;
    Result<void> reply = Ok();

    QCoro::Task<Result<void>> sendPatientData(Patient order, System system) override
    {
        calls.append({order, system});
        co_return Result<void>(reply);
    }
};

} // namespace testing_support
