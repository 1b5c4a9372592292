#pragma once

#include "foundation/errors/result.h"
#include "domain/entities/patient.h"
#include "domain/entities/system.h"

#include <QCoroTask>

/// Hands an order's patient data to a Sidexis-type imaging system through its mailbox, for a
/// caller that must not know how the mailbox is written.
class ISidexisPatientSender
{
public:
    virtual ~ISidexisPatientSender() = default;

    /// Ok when the patient data is in the system's inbox.
    virtual QCoro::Task<Result<void>> sendPatientData(Patient order, System system) = 0;
};
