#pragma once

#include "foundation/errors/result.h"
#include "domain/entities/patient.h"
#include "domain/entities/patient_state.h"

#include <QCoroTask>
#include <QString>

class IPatientRepository;

/// The one way an order changes state or records an error text. It writes what it is told:
/// which change is allowed is the caller's business. Neither operation lets a failure escape.
class PatientStateMachine
{
public:
    explicit PatientStateMachine(IPatientRepository &repository);

    /// Stores the new state and empties the error text. A key matching no row is not an error.
    /// A failed write is logged and yields "State transition failed" with its cause.
    QCoro::Task<Result<void>> transitionTo(QString uuid, PatientState state);

    /// Records `text` as the order's error text; the state stays. A failed write is logged
    /// and dropped.
    QCoro::Task<> setError(Patient order, QString text);

private:
    IPatientRepository &m_repository;
};
