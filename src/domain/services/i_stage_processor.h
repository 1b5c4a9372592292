#pragma once

#include "domain/entities/patient.h"
#include "domain/entities/patient_state.h"

#include <QCoroTask>

/// One automatic step of the order workflow: takes orders waiting in `handledState` and
/// moves them on. `process` throws on failure (a StageFailure for the expected cases);
/// the caller records the failure's text as the order's error text.
class IStageProcessor
{
public:
    virtual ~IStageProcessor() = default;

    /// The state whose orders this processor takes.
    virtual PatientState handledState() const = 0;
    /// Runs the step for one order; completes when done, throws when it cannot be done.
    virtual QCoro::Task<> process(Patient order) = 0;
};
