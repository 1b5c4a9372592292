/*
 * Carries out an order's state change or error text as a single repository write and catches what
 * that write throws. The caller of transitionTo gets the failure as an Err, while that of setError
 * finds it only in the log.
 */
#include "workflow/patient_state_machine.h"

#include "foundation/log/log_service.h"
#include "domain/repositories/i_patient_repository.h"

PatientStateMachine::PatientStateMachine(IPatientRepository &repository)
    : m_repository(repository)
{
}

QCoro::Task<Result<void>> PatientStateMachine::transitionTo(QString uuid, PatientState state)
{
    try {
        co_await m_repository.updateState(uuid, state);
        LogService::d(QStringLiteral("Patient ") + uuid + QStringLiteral(" → ") + toSqlValue(state));
        co_return Ok();
    } catch (...) {
        // Captured once, so the log entry and the returned AppError carry the same cause and the
        // same trace.
        const std::exception_ptr failure = std::current_exception();
        const StackTrace trace = StackTrace::current();
        LogService::e(QStringLiteral("State transition failed for ") + uuid, describeException(failure), trace);
        co_return Err(AppError(QStringLiteral("State transition failed"), std::nullopt, failure, trace));
    }
}

// The order is taken by value, so its key and text stay valid while the write is suspended.
QCoro::Task<> PatientStateMachine::setError(Patient order, QString text)
{
    try {
        co_await m_repository.setError(order.pkUuid, text);
        LogService::w(QStringLiteral("Patient ") + order.pkUuid + QStringLiteral(" error: ") + text);
    } catch (...) {
        LogService::e(QStringLiteral("Could not persist error for ") + order.pkUuid,
                      describeException(std::current_exception()), StackTrace::current());
    }
}
