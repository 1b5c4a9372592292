/*
 * Awaits the state machine's transition and turns an error into a warning that names the order,
 * the finished work and the state it missed; the caller gets no result to check.
 */
#include "workflow/order_advance.h"

#include "foundation/log/log_service.h"
#include "workflow/patient_state_machine.h"

namespace {

QString lostMoveText(const QString &uuid, PatientState state, const QString &done)
{
    return QStringLiteral("Order %1 keeps its state: %2, but the move to %3 was not stored")
        .arg(uuid, done, toSqlValue(state));
}

} // namespace

QCoro::Task<> OrderAdvance::to(PatientStateMachine *stateMachine, QString uuid, PatientState state, QString done)
{
    const Result<void> moved = co_await stateMachine->transitionTo(uuid, state);
    if (moved.isErr())
        LogService::w(lostMoveText(uuid, state, done));
}
