#include "store/database/stream_watcher.h"

#include "foundation/errors/app_error.h"
#include "foundation/errors/stack_trace.h"
#include "foundation/log/log_service.h"

void StreamWatcher::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    disconnect();
    if (!m_delivering)
        delete this;
}

bool StreamWatcher::endDelivery()
{
    m_delivering = false;
    if (!m_cancelled)
        return true;
    // Cancelled from inside a callback, which runs in a signal of one of our children.
    deleteLater();
    return false;
}

void StreamWatcher::reportSubscriberFailure(const QString &table, const std::exception_ptr &failure)
{
    LogService::e(QStringLiteral("Watch stream of %1: subscriber failed").arg(table), describeException(failure),
                  StackTrace::current());
}
