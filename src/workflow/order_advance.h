#pragma once

#include "domain/entities/patient_state.h"

#include <QCoroTask>
#include <QString>

class PatientStateMachine;

/// Moves an order on after work that is done and cannot be taken back: patient data handed
/// over, images listed or exported, an acknowledgement taken. A move that cannot be stored
/// fails nothing: the work stands, the caller goes on and answers as if the order had moved,
/// and the order keeps its earlier state, from where it is sent, fetched or exported again.
/// The state machine logs the failure with its cause; this adds a warning naming what
/// the order missed.
class OrderAdvance
{
public:
    OrderAdvance() = delete;

    /// Moves order `uuid` to `state` after `done` (what was done, for the log line).
    static QCoro::Task<> to(PatientStateMachine *stateMachine, QString uuid, PatientState state, QString done);
};
