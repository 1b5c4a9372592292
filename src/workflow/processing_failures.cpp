/*
 * Turns the repeated error reports of the processing loop into one start and one end per failure.
 * Reports arrive through errorOccurred and are kept in m_current by order key; recheck reads those
 * orders again and drops the entries whose order has no error left. The reading is asynchronous,
 * so m_checking and m_checkAgain fold requests made meanwhile into one further round.
 */
#include "workflow/processing_failures.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "workflow/processing_service.h"
#include "domain/repositories/i_patient_repository.h"

#include <QPointer>

ProcessingFailures::ProcessingFailures(ProcessingService &source, IPatientRepository &orders, QObject *parent)
    : QObject(parent)
    , m_orders(orders)
{
    connect(&source, &ProcessingService::errorOccurred, this, &ProcessingFailures::_reported);
}

void ProcessingFailures::recheck()
{
    if (m_current.isEmpty())
        return;
    // One look at a time; changes during a look get one more look after it.
    if (m_checking) {
        m_checkAgain = true;
        return;
    }
    // _check is static and gets a guarded pointer, because this object may be destroyed while an
    // order is being read.
    _check(QPointer<ProcessingFailures>(this));
}

void ProcessingFailures::_reported(const ProcessingError &error)
{
    // An equal report for the same order stops here; a different one replaces the stored error and
    // is announced again.
    const auto known = m_current.constFind(error.orderKey);
    if (known != m_current.constEnd() && *known == error)
        return;
    m_current.insert(error.orderKey, error);
    Q_EMIT failureStarted(error);
}

QCoro::Task<> ProcessingFailures::_check(QPointer<ProcessingFailures> self)
{
    self->m_checking = true;
    do {
        self->m_checkAgain = false;
        // A copy of the keys, since reports may change m_current while a read is suspended.
        const QStringList keys = self->m_current.keys();
        for (const QString &key : keys) {
            std::optional<Patient> order;
            try {
                order = co_await self->m_orders.getByUuid(key);
            } catch (...) {
                // Unknown is not over: the failure stays until the order can be read.
                if (!self)
                    co_return;
                LogService::w(QStringLiteral("ProcessingFailures: could not read order ") + key,
                              describeException(std::current_exception()));
                continue;
            }
            if (!self)
                co_return;
            const bool over = !order || order->hidden || !order->errortext || order->errortext->isEmpty();
            // remove yields 0 when the entry has already gone, so no end is emitted for it.
            if (over && self->m_current.remove(key) > 0)
                Q_EMIT self->failureEnded(key);
        }
    } while (self && self->m_checkAgain);
    if (self)
        self->m_checking = false;
}
