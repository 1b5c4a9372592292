/*
 * Works through a list of orders strictly one at a time, awaiting each step before the next
 * begins. send() and fetch() put the question to proceed before each order and end early on a no,
 * while remove() has no such exit. Parameters are taken by value because a coroutine can outlive
 * the call that started it, and references to the caller's objects could dangle.
 */
#include "ui/features/orders/order_runs.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "workflow/image_store.h"
#include "workflow/order_intake.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"

QCoro::Task<bool> OrderRuns::send(Services services, QList<Patient> orders, Proceed proceed)
{
    for (const Patient &order : orders) {
        if (!proceed())
            co_return false;
        auto step = services.intake->send(order);
        // A failure is the order's error text now; the run goes on.
        const Result<void> sent = co_await std::move(step);
        Q_UNUSED(sent);
    }
    // Also true for an empty list or when single orders failed; false means only that proceed
    // stopped the run.
    co_return true;
}

QCoro::Task<bool> OrderRuns::fetch(Services services, QList<Patient> orders, Proceed proceed)
{
    for (const Patient &order : orders) {
        if (!proceed())
            co_return false;
        auto step = services.intake->fetch(order);
        const Result<void> fetched = co_await std::move(step);
        Q_UNUSED(fetched);
    }
    co_return true;
}

QCoro::Task<bool> OrderRuns::remove(Services services, QStringList keys)
{
    for (const QString &key : keys) {
        auto step = _removeOne(services, key);
        co_await std::move(step);
    }
    co_return true;
}

QCoro::Task<> OrderRuns::_removeOne(Services services, QString key)
{
    // An exception from any step ends here, so remove() goes on with the next key. If removing the
    // order throws, the file deletion is not reached and the files stay.
    try {
        // The image rows go with the order (cascade): read their files first, delete them
        // once the order is gone, so no X-ray stays on disk without an order.
        auto reading = services.images->getByPatient(key);
        const QList<Mmo> images = co_await std::move(reading);
        auto removing = services.patients->remove(key);
        co_await std::move(removing);
        // The lambda holds its own copy of the list, since it runs off the event loop.
        auto deleting =
            services.io.run(QStringLiteral("delete image files"), [images] { return ImageStore::deleteFiles(images); });
        const ImageStore::Deletion deletion = co_await std::move(deleting);
        for (const QString &path : deletion.failed)
            LogService::w(QStringLiteral("Cannot delete image file of deleted order ") + key + QStringLiteral(": ")
                          + path);
    } catch (...) {
        LogService::e(QStringLiteral("Deleting order ") + key + QStringLiteral(" failed"),
                      describeException(std::current_exception()));
    }
}
